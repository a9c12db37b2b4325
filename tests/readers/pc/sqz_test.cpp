/*
 * Writes SQZ archives in memory and checks what the reader lists, from single fields to damage and
 * self-extracting files. The constructor of Sqz writes the 8-byte archive header, and each chained
 * call appends a file, a block or raw bytes, so the order of calls is the order in the archive;
 * str() gives the result. The byte order set by the flags is handed on to each Writer. Tests that
 * cut the first 8 bytes with substr(8) get bare members to put behind other headers or blocks.
 */
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// Bits of the flag byte in the archive header. With kLittle clear, numbers are stored high byte
// first; with kDosTimes clear, times are Unix seconds.
constexpr unsigned kLittle = 0x01, kDosTimes = 0x02, kAuthenticity = 0x04, kEncrypted = 0x08;

// Values in the archive's byte order.
struct Writer {
  bool little;
  Bytes b;
  // 0x1234 becomes 34 12 when little is set and 12 34 when not. Single bytes and text have no byte
  // order and go straight to b.
  Writer& u16(unsigned v) {
    if (little) b.u16(v);
    else b.u8((v >> 8) & 0xFF).u8(v & 0xFF);
    return *this;
  }
  Writer& u32(std::uint32_t v) {
    if (little) b.u32(v);
    else b.u8(v >> 24).u8((v >> 16) & 0xFF).u8((v >> 8) & 0xFF).u8(v & 0xFF);
    return *this;
  }
};

// Filled by position: name, original size, packed size, time, CRC. {"A", 1, 1} leaves time and CRC
// at 0.
struct Member {
  std::string name;
  std::uint32_t orig = 0, packed = 0, time = 0, crc = 0;
  unsigned attr = 0x20;
  // When false, the header still gives the packed size but no data follows, so a test can claim
  // nearly 2 GiB in a tiny archive.
  bool withData = true;
};

class Sqz {
 public:
  // The same flags choose how numbers are written and go into the header, so the announced byte
  // order is the one used.
  explicit Sqz(unsigned flags, unsigned host = 0, char version = '1') : w_{(flags & kLittle) != 0, {}} {
    w_.b.str("HLSQZ").u8(static_cast<unsigned char>(version)).u8(host).u8(flags);
  }
  // A file header: its size, the sum of its bytes, the header, the data.
  Sqz& File(const Member& m, int sumDelta = 0) {
    // Built apart because its size and sum go in front of it. The fixed fields take 18 bytes, so
    // with a name the size byte is 19 or more. The same place holds the kind of a block, and 18 is
    // read as one, so the name must not be empty.
    Writer h{w_.little, {}};
    h.b.u8(0);
    h.u32(m.packed).u32(m.orig).u32(m.time);
    h.b.u8(m.attr);
    h.u32(m.crc);
    h.b.str(m.name);
    unsigned sum = 0;
    // Added as unsigned bytes, since name characters may be 0x80 or more. The size byte and the
    // checksum itself are not part of the sum.
    for (char c : h.b.str()) sum += static_cast<unsigned char>(c);
    // Only the low byte of the sum is stored. A negative sumDelta wraps round, and the mask gives
    // the wanted difference: -1 turns 0x34 into 0x33.
    w_.b.u8(static_cast<unsigned>(h.b.size())).u8((sum + static_cast<unsigned>(sumDelta)) & 0xFF).str(h.b.str())
        .fill(m.withData ? m.packed : 0, 'd');
    return *this;
  }
  // Block 5: an entry without data.
  Sqz& Entry(const std::string& name, std::uint32_t time, unsigned attr) {
    // Time, attributes and four zero bytes put the name at offset 9 of the block.
    Writer e{w_.little, {}};
    e.u32(time);
    e.b.u8(attr).zeros(4).str(name);
    w_.b.u8(5);
    // The 16-bit length leaves out the kind byte and itself.
    w_.u16(static_cast<unsigned>(e.b.size()));
    w_.b.str(e.b.str());
    return *this;
  }
  Sqz& Block(unsigned kind, const std::string& body) {
    w_.b.u8(kind);
    w_.u16(static_cast<unsigned>(body.size()));
    w_.b.str(body);
    return *this;
  }
  // Adds no length, which suits the end block: it is the single byte 3.
  Sqz& Raw(const std::string& s) {
    w_.b.str(s);
    return *this;
  }
  std::string str() const { return w_.b.str(); }

 private:
  Writer w_;
};

TEST(SqzReader, EntryFields) {
  const std::uint32_t t = DosTime(1995, 3, 8, 18, 45, 2);
  std::string sqz = Sqz(kLittle | kDosTimes, 0, '2')
                        .File({"DOCS/MANUAL.DOC", 1000, 400, t, 0xCAFEF00D, 0x21})
                        .File({"a b", 2, 2, t, 0, 0x00})
                        .Raw("\x03")
                        .str();
  arv::Archive& cat = ReadBytes(sqz);
  EXPECT_EQ(cat.formatId, arv::FormatId::kSqz);
  EXPECT_EQ(cat.archiverName, "SQZ v2");
  EXPECT_EQ(cat.resultCode, 47);
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  EXPECT_FALSE(cat.status.Has(arv::Status::kAuthenticity));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "DOCS\\");
  EXPECT_EQ(e.name, "MANUAL.DOC");
  EXPECT_EQ(e.origSize, 1000);
  EXPECT_EQ(e.packedSize, 400);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(static_cast<std::uint32_t>(e.crc), 0xCAFEF00Du);
  EXPECT_EQ(e.attr, 0x21);
  EXPECT_EQ(e.hostOs, arv::HostOs::kDos);
  EXPECT_EQ(cat.Entry(2).name, "a_b");
}

TEST(SqzReader, HostSystems) {
  using H = arv::HostOs;
  // Matched with bytes by index, so both arrays must keep the same length. 1 and 3 both give OS/2.
  const H want[] = {H::kDos, H::kOs2, H::kVms, H::kOs2, H::kAmiga, H::kMac, H::kUnix, H::kUnknown, H::kUnknown};
  const unsigned bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 255};
  for (int i = 0; i < 9; ++i) {
    // Two members show that the one host byte of the archive applies to both.
    arv::Archive& cat = ReadBytes(Sqz(kLittle, bytes[i]).File({"A", 1, 1}).File({"B", 1, 1}).str());
    ASSERT_EQ(cat.count, 2) << bytes[i];
    EXPECT_EQ(cat.Entry(1).hostOs, want[i]) << bytes[i];
    EXPECT_EQ(cat.Entry(2).hostOs, want[i]) << bytes[i];
  }
  std::string out = arvtest::ListBytes(Sqz(kLittle, 1).File({"A", 10, 10}).str(), {"-vnh"});
  EXPECT_NE(out.find("OS/2"), std::string::npos) << out;
}

TEST(SqzReader, ByteOrderAndTimes) {
  // The same data in both byte orders and both time forms gives the same
  // entries. Unix times are taken as UTC whatever the time zone.
  const std::uint32_t dos = DosTime(1995, 3, 7, 10, 20, 30);
  const std::uint32_t unix = 794571630;  // 7 March 1995 10:20:30 UTC
  for (unsigned flags : {kLittle | kDosTimes, kDosTimes, kLittle, 0u}) {
    const std::uint32_t t = (flags & kDosTimes) ? dos : unix;
    // The numbers have differing bytes, so a swapped order would show. The skipped block tests
    // this too: its length 7 read the wrong way round is 1792, which would swallow TWO.TXT.
    std::string sqz = Sqz(flags)
                          .File({"ONE.TXT", 0x01020304, 0x0A0B, t, 0x11223344})
                          .Entry("DIR", t, 0x10)
                          .Block(1, "skipped")
                          .File({"TWO.TXT", 7, 7, t, 0x55667788})
                          .Raw("\x03")
                          .str();
    arv::Archive& cat = ReadBytes(sqz, {"-z5"});
    ASSERT_EQ(cat.count, 3) << flags;
    EXPECT_FALSE(cat.IsDamaged()) << flags;
    EXPECT_EQ(cat.Entry(1).origSize, 0x01020304) << flags;
    EXPECT_EQ(cat.Entry(1).packedSize, 0x0A0B) << flags;
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).crc), 0x11223344u) << flags;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(i).time), dos) << flags << " " << i;
    EXPECT_EQ(cat.Entry(2).name, "DIR") << flags;
    EXPECT_EQ(cat.Entry(3).name, "TWO.TXT") << flags;
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(3).crc), 0x55667788u) << flags;
  }
}

TEST(SqzReader, Checksum) {
  // A header whose bytes sum to 0x1234 needs the checksum byte 0x34.
  Member m{std::string(18, '\xFF') + "&", 0, 0};
  // 18 * 255 for the name, 38 for the ampersand and 32 for the attribute make 4660, which is
  // 0x1234.
  unsigned sum = 0x20;  // method 0, sizes, time and CRC 0, attribute 0x20
  for (char c : m.name) sum += static_cast<unsigned char>(c);
  ASSERT_EQ(sum, 0x1234u);
  std::string good = Sqz(kLittle).File(m).str();
  // Byte 8, right behind the archive header, is the size of the file header and byte 9 its
  // checksum.
  ASSERT_EQ(static_cast<unsigned char>(good[9]), 0x34);
  EXPECT_EQ(ReadBytes(good).count, 1);

  // A wrong sum marks the archive damaged and ends the reading.
  for (int delta : {1, -1, 0x80}) {
    arv::Archive& cat = ReadBytes(Sqz(kLittle).File({"A", 1, 1}).File({"B", 1, 1}, delta).File({"C", 1, 1}).str());
    EXPECT_TRUE(cat.IsDamaged()) << delta;
    // EntryNames puts a blank after each name. B is not listed, and C is not reached although its
    // own header is right.
    EXPECT_EQ(arvtest::EntryNames(cat), "A ") << delta;
  }
}

TEST(SqzReader, Blocks) {
  // A bare member whose name in the result shows that the reading went on.
  const std::string after = Sqz(kLittle).File({"AFTER", 1, 1}).str().substr(8);
  struct Case {
    const char* what;
    std::string blocks;
    const char* names;
  } cases[] = {
      {"end block: what follows is not read", std::string("\x03") + after, "A "},
      {"last block: skipped, then the reading ends", Bytes().u8(0).u16(3).str("xyz").str(after), "A "},
      {"other blocks skipped", Bytes().u8(1).u16(4).str("abcd").u8(18).u16(0).u8(4).u16(1).str("q").str(after),
       "A AFTER "},
      {"end of file without an end block", "", "A "},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Sqz(kLittle).File({"A", 10, 10}).Raw(c.blocks).str());
    EXPECT_EQ(arvtest::EntryNames(cat), c.names) << c.what;
    // None of these endings is damage, not even a file that stops without block 3.
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
  }
}

TEST(SqzReader, EntriesWithoutData) {
  const std::uint32_t t = DosTime(1995, 3, 7, 10, 21, 0);
  std::string sqz = Sqz(kLittle | kDosTimes).Entry("DOCS", t, 0x10).File({"B", 1, 1}).str();
  arv::Archive& cat = ReadBytes(sqz);
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "DOCS");
  EXPECT_EQ(cat.Entry(1).origSize, 0);
  EXPECT_EQ(cat.Entry(1).packedSize, 0);
  EXPECT_EQ(cat.Entry(1).attr, 0x10);
  EXPECT_EQ(cat.Entry(1).crc, -1);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), t);
  std::string out = arvtest::ListBytes(sqz, {"-fi"});
  EXPECT_NE(out.find("<dir>"), std::string::npos) << out;

  // A block longer than 255 bytes: its name is cut to what the first 255
  // bytes hold, and the reading goes on after the whole block.
  std::string longName(300, 'n');
  arv::Archive& c2 = ReadBytes(Sqz(kLittle | kDosTimes).Entry(longName, t, 0x10).File({"B", 1, 1}).str());
  ASSERT_EQ(c2.count, 2);
  // The block has 9 + 300 = 309 bytes, and 246 of the first 255 are left for the name. Finding B
  // next shows that the full 309 were skipped.
  EXPECT_EQ(c2.Entry(1).name, longName.substr(0, 255 - 9));  // the block holds time, attributes and more before the name
  EXPECT_EQ(c2.Entry(2).name, "B");
  EXPECT_FALSE(c2.IsDamaged());

  // A block too short for its fields gives an entry without a name.
  arv::Archive& c3 = ReadBytes(Sqz(kLittle | kDosTimes).Block(5, "").File({"B", 1, 1}).str());
  // The blank in front comes from the nameless entry: an empty name and its blank, then B and its
  // blank.
  EXPECT_EQ(arvtest::EntryNames(c3), " B ");
}

TEST(SqzReader, ArchiveFlags) {
  // Members carry no archive flags, so the same bytes fit behind each header. They are not really
  // encrypted; the flag alone stops the listing.
  std::string members = Sqz(kLittle).File({"A", 10, 10}).str().substr(8);
  struct Case {
    const char* what;
    unsigned flags;
    int count;
    bool authenticity, encoded;
  } cases[] = {
      {"plain", kLittle, 1, false, false},
      {"authenticity", kLittle | kAuthenticity, 1, true, false},
      {"encrypted", kLittle | kEncrypted, 0, false, true},
      {"encrypted with authenticity", kLittle | kEncrypted | kAuthenticity, 0, true, true},
  };
  for (const Case& c : cases) {
    std::string sqz = Sqz(c.flags).Raw(members).str();
    arv::Archive& cat = ReadBytes(sqz);
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kAuthenticity), c.authenticity) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kEncoded), c.encoded) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.archiverName, "SQZ v1") << c.what;
  }
  std::string out = arvtest::ListBytes(Sqz(kLittle | kEncrypted | kAuthenticity).Raw(members).str());
  EXPECT_NE(out.find("\xFE This file is encoded, and cannot be viewed.\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\xFE This archive contains authentication information.\r\n"), std::string::npos) << out;
}

TEST(SqzReader, RefusedMembers) {
  struct Case {
    const char* what;
    Member m;
  } cases[] = {
      {"packed size beyond the file", {"BIG", 10, 0x7FFFFFF0, 0, 0, 0x20, false}},
      {"unpacked size without packed data", {"NONE", 10, 0}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Sqz(kLittle).File({"A", 1, 1}).File(c.m).File({"C", 1, 1}).str());
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    // Either member ends the reading: A stays, and C is not reached.
    EXPECT_EQ(arvtest::EntryNames(cat), "A ") << c.what;
  }
  // The size fields are unsigned: nearly 4 GiB is a size, not damage.
  arv::Archive& big = ReadBytes(Sqz(kLittle).File({"A", 1, 1}).File({"HUGE", 0xFFFFFFF0, 1}).File({"C", 1, 1}).str());
  EXPECT_FALSE(big.IsDamaged());
  EXPECT_EQ(arvtest::EntryNames(big), "A HUGE C ");
  // That is 4294967280, which a signed 32-bit field would turn into -16.
  EXPECT_EQ(big.Entry(2).origSize, 0xFFFFFFF0LL);
}

TEST(SqzReader, SelfExtracting) {
  Bytes exe;
  // A DOS image of 2 pages with 44 bytes in the last one has 512 + 44 = 556 bytes. Six of them are
  // already written here, so the zeros fill up the rest, and the archive begins at 556.
  exe.str("MZ").u16(44).u16(2).zeros(512 + 44 - 6);
  std::string sqz = Sqz(kLittle).File({"ONE", 3, 3}).File({"TWO", 4, 4}).Raw("\x03").str();
  arv::Archive& cat = ReadBytes(exe.str() + sqz);
  EXPECT_EQ(cat.formatId, arv::FormatId::kSqz);
  EXPECT_EQ(cat.dataOffset, 556);
  EXPECT_EQ(arvtest::EntryNames(cat), "ONE TWO ");
  EXPECT_FALSE(cat.IsDamaged());
}

}  // namespace
