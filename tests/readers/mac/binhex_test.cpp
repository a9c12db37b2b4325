#include "readers/mac/binhex.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/file.h"
#include "readers/mac/macbuild.h"
#include "support/test_support.h"

namespace {

using macbuild::Be16;
using macbuild::Be32;

// A stream over text held in memory, as the text scan makes one.
class Decoder {
 public:
  explicit Decoder(const std::string& text, std::int64_t start = 0) {
    arv::host::RemoveMemoryFiles();
    arv::host::InstallMemoryFile("\\T\\B.HQX", text);
    file_.Open("\\T\\B.HQX");
    frame_ = std::make_unique<arv::ReaderFrame>(archive_, file_, nullptr, 0);
    stream = std::make_unique<arv::BinHexStream>(*frame_, start);
  }
  ~Decoder() {
    stream.reset();
    frame_.reset();
    file_.Close();
    arv::host::RemoveMemoryFiles();
  }
  // Every byte the stream still delivers.
  std::string Rest() {
    std::string out;
    for (;;) {
      const std::int64_t before = stream->position;
      const char c = static_cast<char>(stream->ReadByte());
      if (stream->position == before) return out;
      out += c;
    }
  }
  std::unique_ptr<arv::BinHexStream> stream;

 private:
  arv::Archive archive_;
  arv::host::File file_;
  std::unique_ptr<arv::ReaderFrame> frame_;
};

// A minimal header (empty name, no forks) and its check value, then the
// given bytes, exactly as written: the run-length rules apply to them.
std::string Header() {
  std::string h = std::string(1, '\0') + '\0' + "TEXTttxt" + Be16(0) + Be32(0) + Be32(0);
  return h + Be16(macbuild::Crc16Xmodem(h));
}
std::string AfterHeader(const std::string& coded) { return ":" + macbuild::SixBits(Header() + coded) + ":"; }

TEST(BinHexStream, RunLengthRules) {
  const std::string x = "\x41";
  const std::string m = "\x90";
  struct Case {
    const char* what;
    std::string coded, decoded;
  } cases[] = {
      {"a byte and a count of 4: four in all", x + m + "\x04", std::string(4, 'A')},
      {"count 0 is one 0x90, which a run then repeats", m + '\0' + m + "\x03", std::string(3, '\x90')},
      {"count 1 gives the byte 257 times in all", x + m + "\x01", std::string(257, 'A')},
      {"count 2 gives it twice", x + m + "\x02" + "B", "AAB"},
      {"bytes other than the marker pass", std::string("\x00\x91\xFF", 3), std::string("\x00\x91\xFF", 3)},
  };
  for (const Case& c : cases) {
    Decoder d(AfterHeader(c.coded));
    ASSERT_TRUE(d.stream->foundStart);
    d.stream->position = 0;
    // The padding bits and the closing ':' may make one more (zero) byte.
    const std::string got = d.Rest();
    EXPECT_EQ(got.substr(0, c.decoded.size()), c.decoded) << c.what;
    EXPECT_LE(got.size(), c.decoded.size() + 1) << c.what;
  }
}

TEST(BinHexStream, MarkerFirstRepeatsZero) {
  // The block's very first bytes 0x90 0x05: four zero bytes (name length,
  // version, two type bytes), then the text ends.
  Decoder d(":" + macbuild::SixBits("\x90\x05"));
  EXPECT_TRUE(d.stream->foundStart);
  EXPECT_EQ(d.stream->position, 4);
  EXPECT_FALSE(d.stream->headerComplete);
  EXPECT_EQ(d.stream->fileName, "");
}

TEST(BinHexStream, WhitespaceColonsAndCharactersOutsideTheAlphabet) {
  const std::string bytes = "Hello, Macintosh";
  std::string chars = macbuild::SixBits(Header() + bytes);
  // Line breaks, tabs, form feeds and blanks anywhere, also inside a group
  // of four characters, carry no bits.
  std::string spaced;
  const char* blanks[] = {"\r\n", "\t", "\f", " ", "\n", "\r"};
  for (std::size_t i = 0; i < chars.size(); ++i) spaced += chars.substr(i, 1) + blanks[i % 6];
  Decoder d("(This file must be converted with BinHex 4.0)\r\n\r\n:" + spaced + ":");
  EXPECT_EQ(d.stream->headerCrc, d.stream->storedCrc);
  d.stream->position = 0;
  EXPECT_EQ(d.Rest().substr(0, bytes.size()), bytes);

  // A ':' inside the data is six zero bits; a Ctrl-Z (outside the
  // alphabet) is the value 63. After the header's last character (four
  // zero bits of padding) the bits are 0000 000000 000000 111111 111111.
  Decoder colon(":" + macbuild::SixBits(Header()) + "::\x1A\x1A");
  colon.stream->position = 0;
  EXPECT_EQ(colon.Rest(), std::string("\x00\x00\xFF", 3));
}

TEST(BinHexStream, HeaderFieldsAndCheckValue) {
  std::string h = std::string(1, '\x0B') + "Report 1995" + '\x00' + "TEXTMSWD" + Be16(0x0100) + Be32(123456) +
                  Be32(789);
  const std::uint16_t crc = macbuild::Crc16Xmodem(h);
  Decoder d(macbuild::Text(h + Be16(crc) + "data"));
  const arv::BinHexStream& s = *d.stream;
  EXPECT_TRUE(s.foundStart);
  EXPECT_TRUE(s.headerComplete);
  EXPECT_EQ(s.fileName, "Report 1995");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.fileType), 4), "TEXT");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.creator), 4), "MSWD");
  EXPECT_EQ(s.finderFlags, 0x0100);
  EXPECT_EQ(s.dataLength, 123456);
  EXPECT_EQ(s.resourceLength, 789);
  EXPECT_EQ(s.headerCrc, crc);
  EXPECT_EQ(s.storedCrc, crc);

  // A name of 70 characters: all are read, so the fields after it stay in
  // step; the first 63 are kept.
  std::string longName(70, 'n');
  longName[62] = 'E';
  std::string g = std::string(1, '\x46') + longName + '\x00' + "BINA????" + Be16(0) + Be32(5) + Be32(0);
  Decoder l(macbuild::Text(g + Be16(macbuild::Crc16Xmodem(g))));
  EXPECT_EQ(l.stream->fileName, longName.substr(0, 63));
  EXPECT_EQ(l.stream->dataLength, 5);
  EXPECT_EQ(l.stream->headerCrc, l.stream->storedCrc);
}

TEST(BinHexStream, SkipsGoForwardOnly) {
  std::string data;
  for (int i = 0; i < 200; ++i) data += static_cast<char>(i);
  Decoder d(AfterHeader(macbuild::Escape90(data)));
  arv::BinHexStream& s = *d.stream;
  s.position = 0;
  s.SkipTo(10);
  EXPECT_EQ(s.ReadByte(), 10);
  s.SkipTo(5);   // behind: nothing
  s.SkipTo(11);  // here: nothing
  s.Skip(0);
  s.Skip(-4);
  EXPECT_EQ(s.position, 11);
  EXPECT_EQ(s.ReadByte(), 11);
  s.Skip(100);
  EXPECT_EQ(s.ReadWordBE(), (112 << 8) | 113);
  EXPECT_EQ(s.ReadLongBE(), (114 << 24) | (115 << 16) | (116 << 8) | 117);
  // A skip beyond the data ends where the text ends.
  s.SkipTo(1 << 30);
  EXPECT_TRUE(s.Exhausted());
  const std::int64_t end = s.position;
  EXPECT_EQ(s.ReadByte(), 0);
  EXPECT_EQ(s.position, end);
}

TEST(BinHexStream, ExhaustedInputEndsEveryRead) {
  // No ':' at all: the search ends at the end of the text.
  Decoder none("(This file must be converted with BinHex 4.0)\r\nno data here\r\n");
  EXPECT_FALSE(none.stream->foundStart);

  // The text ends inside the header.
  Decoder cut(":" + macbuild::SixBits(Header()).substr(0, 9));
  EXPECT_TRUE(cut.stream->foundStart);
  EXPECT_FALSE(cut.stream->headerComplete);
  EXPECT_TRUE(cut.stream->Exhausted());

  // A run-length marker as the very last byte (no closing ':' gives it a
  // count): the data ends with the byte before it.
  Decoder marker(":" + macbuild::SixBits(Header() + "AB\x90"));
  marker.stream->position = 0;
  EXPECT_EQ(marker.Rest(), "AB");
  EXPECT_TRUE(marker.stream->Exhausted());
  marker.stream->Skip(1000);
  EXPECT_EQ(marker.stream->position, 2);
  unsigned char buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(marker.stream->ReadBlock(buf, 4), 0u);
  EXPECT_EQ(buf[0] | buf[1] | buf[2] | buf[3], 0);
}

TEST(BinHexStream, DecodesAcrossInputBlocks) {
  // Some 13 KB of text: the 4096-byte input blocks end inside groups.
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>((i * 7 + i / 256) & 0xFF);
  Decoder d(macbuild::BinHex("big", "BINA", "????", data), 0);
  ASSERT_EQ(d.stream->headerCrc, d.stream->storedCrc);
  d.stream->position = 0;
  EXPECT_EQ(d.Rest().substr(0, data.size()), data);
}

// runs.hqx was made by macutils' binhex (make.py); hexbin decodes it to the
// bytes of runs_data() there, and so must the stream, byte for byte.
TEST(BinHexStream, DecodesRealBinHexLikeHexbin) {
  const std::string want = std::string(10, 'A') + std::string(5, '\x90') + "xyz" + std::string(300, '\0') + [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }() + std::string("\x90\x00\x90", 3) + std::string(600, 'Z') + "\x90" + "end";
  Decoder d(arvtest::ReadFile(arvtest::FixturePath("mac/binhex/runs.hqx")));
  const arv::BinHexStream& s = *d.stream;
  ASSERT_TRUE(s.headerComplete);
  EXPECT_EQ(s.headerCrc, s.storedCrc);
  EXPECT_EQ(s.fileName, "runs");
  EXPECT_EQ(s.dataLength, static_cast<arv::i32>(want.size()));
  d.stream->position = 0;
  const std::string got = d.Rest();
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(got.substr(0, want.size()), want);
  // The data fork's own check value follows it.
  EXPECT_EQ(got.substr(want.size(), 2), Be16(macbuild::Crc16Xmodem(want)));
}

// The data fork as a byte source: it ends with the fork (not with the
// fork's check value and the resource fork after it), is read forward
// through its window, and what lies before the window reads as nothing.
TEST(BinHexSource, TheDataForkReadForward) {
  std::string data;
  for (int i = 0; i < 150000; ++i) data += static_cast<char>((i * 7 + i / 256) & 0xFF);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile("\\T\\F.HQX", macbuild::BinHex("big", "BINA", "????", data));
  arv::Archive archive;
  arv::host::File file;
  file.Open("\\T\\F.HQX");
  arv::ReaderFrame text(archive, file, nullptr, 0);
  arv::BinHexSource fork(text, 0);
  ASSERT_TRUE(fork.header().headerComplete);
  EXPECT_EQ(fork.Size(), -1);
  std::string at(100, '\0');
  ASSERT_EQ(fork.ReadAt(0, at.data(), at.size()), at.size());
  EXPECT_EQ(at, data.substr(0, 100));
  ASSERT_EQ(fork.ReadAt(140000, at.data(), at.size()), at.size());
  EXPECT_EQ(at, data.substr(140000, 100));
  EXPECT_EQ(fork.ReadAt(0, at.data(), at.size()), 0u);  // gone
  EXPECT_EQ(fork.ReadAt(149950, at.data(), at.size()), 50u);
  EXPECT_EQ(fork.Size(), 150000);
  file.Close();
}

}  // namespace
