// AR7: an archive armoured as printable text. Each decoded byte is a data
// character plus the shift in force; the prefixes '!', '"' and '#' set the
// shift to -36, 38 and 129, so that the data characters '$' to '~' cover
// 0..90, 74..164 and 165..255. Characters outside '!'..'~' (blanks, line
// ends) are skipped wherever they stand. The decoded bytes hold 22-byte
// member headers, each followed by the name, the packed data and 5 bytes;
// a header whose first byte is 0 ends the directory.
#include <memory>
#include <string>

#include "common/text.h"
#include "readers/frame.h"

namespace arv {

namespace {

class Ar7Stream {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  Ar7Stream(ReaderFrame& f, std::int64_t startPosition) : inBuf(new u8[kBufferSize]), f_(f) {
    f_.SeekTo(startPosition);
  }

  u8 NextChar() {
    if (atEnd) return 0;
    if (inPos >= inCount) {
      inCount = f_.ReadBlock(inBuf.get(), kBufferSize);
      inPos = 0;
      if (inCount == 0) {
        atEnd = true;
        return 0;
      }
    }
    return inBuf[inPos++];
  }

  u8 NextPrintable() {
    for (;;) {
      const u8 c = NextChar();
      if (atEnd || (c >= 0x21 && c <= 0x7E)) return c;
    }
  }

  // When the text ends inside a byte (after its prefix), that byte is not
  // delivered: the result is 0 and the position stays.
  u8 ReadByte() {
    if (atEnd) return 0;
    u8 c = NextPrintable();
    // Only the first character can be a prefix: one straight after a
    // prefix is data.
    switch (c) {
      case '!': shift = -36; c = NextPrintable(); break;
      case '"': shift = 38; c = NextPrintable(); break;
      case '#': shift = 129; c = NextPrintable(); break;
      default: break;
    }
    if (atEnd) return 0;
    ++position;
    return static_cast<u8>(c + shift);
  }

  std::size_t ReadBlock(void* buffer, std::size_t count) {
    u8* p = static_cast<u8*>(buffer);
    std::size_t got = 0;
    for (; got < count; ++got) {
      p[got] = ReadByte();
      if (atEnd) break;
    }
    return got;
  }

  void SkipTo(std::int64_t target) {
    while (position < target && !atEnd) ReadByte();
  }

  void Skip(std::int64_t count) {
    if (count > 0) SkipTo(position + count);
  }

  i16 shift = -36;
  std::size_t inCount = 0;
  std::size_t inPos = 0;  // 0-based: the next character
  std::unique_ptr<u8[]> inBuf;
  std::int64_t position = 0;
  bool atEnd = false;

 private:
  ReaderFrame& f_;
};

// Member header offsets (little-endian values).
constexpr int kHeader = 22, kPacked = 7, kOrig = 11, kNameLength = 21;
// Bytes that follow a member's packed data.
constexpr int kTrailer = 5;

}  // namespace

void ReadAr7Archive(ReaderFrame& f, std::int64_t startPosition) {
  Ar7Stream s(f, startPosition);
  for (;;) {
    u8 h[kHeader] = {};
    s.ReadBlock(h, kHeader);
    if (h[0] == 0 || s.atEnd) break;
    std::string name(h[kNameLength], '\0');
    name.resize(s.ReadBlock(name.data(), name.size()));
    const std::int64_t packed = Le32(h + kPacked);
    f.AddEntry(Le32(h + kOrig), packed, -1, -1, atNone, name, HostOs::kUnknown,
               NameForm::kAsStored);
    if (!s.atEnd) s.Skip(packed + kTrailer);
    if (s.atEnd || f.IsDamaged()) break;
  }
}

}  // namespace arv
