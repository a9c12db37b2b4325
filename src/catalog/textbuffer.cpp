#include "catalog/textbuffer.h"

#include <string>

#include "host/console.h"

namespace arv {

void TextBuffer::Init() {
  buffer.reset();
  lineEnd = 0;
  length = 0;
}

void TextBuffer::AddChar(u8 value) {
  if (!buffer) buffer.reset(new u8[kCapacity]);
  if (length < kCapacity) buffer[length++] = value;
}

void TextBuffer::AddString(std::string_view s) {
  for (char c : s) AddChar(static_cast<u8>(c));
}

void TextBuffer::Print() {
  std::string out;
  const bool c1 = host::C1ReachesTerminal();
  for (u16 i = 0; i < length; ++i) {
    u8 b = buffer[i];
    if (b == 13 || b == 10) {
      if (lineEnd == 0) {
        lineEnd = b;
        out += "\r\n";
      } else if (b == lineEnd && !(i > 0 && buffer[i - 1] == b)) {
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
  host::Write(out);
}

}  // namespace arv
