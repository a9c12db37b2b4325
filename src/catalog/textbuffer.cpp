/*
 * Collects comment bytes in a fixed-size buffer and turns them into text fit for a terminal. Print
 * passes its own lineEnd by reference, so the line-end byte found first holds until Init clears
 * it.
 */
#include "catalog/textbuffer.h"

#include <string>

#include "host/console.h"

namespace arv {

void TextBuffer::Init() {
  buffer.reset();
  lineEnd = 0;
  length = 0;
  utf8 = false;
}

void TextBuffer::AddChar(u8 value) {
  if (!buffer) buffer.reset(new u8[kCapacity]);
  // Bytes past kCapacity are dropped silently.
  if (length < kCapacity) buffer[length++] = value;
}

void TextBuffer::AddString(std::string_view s) {
  for (char c : s) AddChar(static_cast<u8>(c));
}

std::string CommentOutput(std::string_view text, bool utf8, u8& lineEnd) {
  std::string out;
  const bool asUtf8 = utf8 && host::CurrentCharset() == host::Charset::kUtf8;
  const bool c1 = host::C1ReachesTerminal();
  const std::size_t length = text.size();
  const auto at = [&](std::size_t i) { return static_cast<u8>(text[i]); };
  for (std::size_t i = 0; i < length; ++i) {
    u8 b = at(i);
    if (asUtf8 && b >= 0x80) {
      // U+0080 to U+009F, the 8-bit controls, are 0xC2 and a byte below 0xA0.
      if (b == 0xC2 && i + 1 < length && at(i + 1) < 0xA0) {
        out += '_';
        // Skips the second byte, so the pair becomes a single "_".
        ++i;
      } else {
        out += static_cast<char>(b);
      }
      continue;
    }
    if (b == 13 || b == 10) {
      if (lineEnd == 0) {
        lineEnd = b;
        out += "\r\n";
      } else if (b == lineEnd && !(i > 0 && at(i - 1) == b)) {
        out += "\r\n";
      }
      continue;
    }
    if (b < 0x20 && b != '\t') {
      out += '^';
      out += static_cast<char>(b + 0x40);
    } else if (b == 0x7F) {
      out += "^?";
    } else if (c1 && b >= 0x80 && b <= 0x9F) {
      out += '_';
    } else {
      out += static_cast<char>(b);
    }
  }
  return asUtf8 ? out : host::ToOutput(out, false);
}

void TextBuffer::Print() { host::WriteOutput(CommentOutput(Text(), utf8, lineEnd)); }

}  // namespace arv
