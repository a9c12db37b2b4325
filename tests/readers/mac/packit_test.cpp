#include <gtest/gtest.h>

#include "common/text.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// Macintosh seconds (since 1904) of a UTC time from 1970 on.
std::uint32_t MacTime(int year, int month, int day, int hour, int minute, int second) {
  static const int days[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long d = (year - 1970) * 365L + (year - 1969) / 4 + days[month - 1] + (month > 2 && year % 4 == 0) + day - 1;
  return static_cast<std::uint32_t>(2082844800u + d * 86400 + hour * 3600 + minute * 60 + second);
}

std::string Big32(std::uint32_t v) { return Bytes().u8(v >> 24).u8((v >> 16) & 0xFF).u8((v >> 8) & 0xFF).u8(v & 0xFF).str(); }

// A member's magic, name (length byte and 63 characters), type, creator,
// flags, lock, the fork lengths and the two times (big-endian) and the
// header CRC. The CRCs are not checked by a lister and stay 0 here.
std::string Header(const std::string& name, std::uint32_t dataLength, std::uint32_t rsrcLength, std::uint32_t time,
                   const char* magic = "PMag", int nameLength = -1) {
  std::string field = name;
  field.resize(63, '\0');
  Bytes b;
  b.str(magic).u8(nameLength < 0 ? static_cast<unsigned>(name.size()) : static_cast<unsigned>(nameLength)).str(field)
      .str("TEXTttxt").u16(0).u16(0).str(Big32(dataLength)).str(Big32(rsrcLength)).str(Big32(time)).str(Big32(time))
      .u16(0);
  return b.str();
}

// A member stored as it is: its header, both forks and their CRC.
std::string Member(const std::string& name, std::uint32_t dataLength, std::uint32_t rsrcLength, std::uint32_t time,
                   const char* magic = "PMag", int nameLength = -1) {
  return Header(name, dataLength, rsrcLength, time, magic, nameLength) + std::string(dataLength, 'd') +
         std::string(rsrcLength, 'r') + std::string(2, '\0');
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixtures are written by make.py; "lsar -l" and "macunpack -l" list
// them with these names, fork lengths and modification times (lsar shows
// the resource fork as a second entry: here the two forks are one member).
// The MacBinary file carries the same archive as a file of type "PIT ".
TEST(PackItReader, Fixtures) {
  for (const char* file : {"mac/packit/plain.pit", "mac/packit/macbinary.bin"}) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(file)), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kPackIt) << file;
    EXPECT_EQ(cat.archiverName, "PackIt I") << file;
    EXPECT_EQ(cat.resultCode, 42) << file;
    EXPECT_FALSE(cat.IsDamaged()) << file;
    ASSERT_EQ(cat.count, 4) << file;
    struct {
      const char* name;
      arv::i32 size;
      std::uint32_t time;
    } want[] = {
        {"\\Read Me", 60, DosTime(1991, 2, 3, 4, 5, 6)},
        {"\\Tunes/Bach Air", 328, DosTime(1992, 6, 7, 8, 9, 10)},
        {"\\Empty", 0, DosTime(1993, 12, 24, 0, 0, 0)},
        {"\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA name of all sixty-three chars", 1, DosTime(1999, 12, 31, 23, 59, 58)},
    };
    for (int i = 0; i < 4; ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      EXPECT_EQ(FullName(e), want[i].name) << file;
      EXPECT_EQ(e.origSize, want[i].size) << want[i].name;
      EXPECT_EQ(e.packedSize, want[i].size) << want[i].name;
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), want[i].time) << want[i].name;
      EXPECT_EQ(e.crc, -1);
      EXPECT_EQ(e.attr, 0x20);
    }
  }
  EXPECT_EQ(ReadBytes(arvtest::ReadFile(arvtest::FixturePath("mac/packit/macbinary.bin"))).dataOffset, 128);
}

// The first member's magic names the archiver; coded members cannot be
// listed.
TEST(PackItReader, Variants) {
  const std::uint32_t t = MacTime(1990, 1, 2, 3, 4, 6);
  const std::string stored = Member("FIRST", 10, 0, t);
  struct Case {
    const char* what;
    std::string bytes;
    const char* archiver;
    int count;
    bool encoded;
  } cases[] = {
      {"stored", stored + "PEnd", "PackIt I", 1, false},
      {"Huffman-coded", "PMa4" + std::string(200, '\x5A'), "PackIt II", 0, true},
      {"encrypted", "PMa5" + std::string(200, '\x5A'), "PackIt III", 0, false},
      {"a coded member after a stored one", stored + "PMa4" + std::string(200, '\x5A'), "PackIt II", 1, true},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kPackIt) << c.what;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.what;
    EXPECT_EQ(cat.resultCode, 42) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kEncoded), c.encoded) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
  }
  std::string out = arvtest::ListBytes("PMa4" + std::string(200, '\x5A'));
  EXPECT_NE(out.find("(PackIt II Archive)"), std::string::npos) << out;
  EXPECT_NE(out.find("\xFE This file is encoded, and cannot be viewed."), std::string::npos) << out;
}

TEST(PackItReader, NamesAndTimes) {
  // A length byte beyond the 63-character field (which identification
  // does not take in the first member) reads the field only.
  std::string s = Member("A", 1, 0, MacTime(1990, 1, 1, 0, 0, 0)) +
                  Member(std::string(63, 'N'), 5, 0, MacTime(2001, 9, 8, 7, 6, 4), "PMag", 200) + "PEnd";
  arv::Archive& cat = ReadBytes(s, {"-z0"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, std::string(63, 'N'));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), DosTime(2001, 9, 8, 7, 6, 4));
  // Macintosh times follow the zone as Unix times do.
  arv::Archive& east = ReadBytes(s, {"-z-2"});
  EXPECT_EQ(static_cast<std::uint32_t>(east.Entry(2).time), DosTime(2001, 9, 8, 9, 6, 4));
}

TEST(PackItReader, DamagedArchives) {
  const std::uint32_t t = MacTime(1990, 1, 2, 3, 4, 6);
  const std::string two = Member("ONE", 3, 2, t) + Member("TWO", 4, 0, t);
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"no PEnd at the end of the file", two, 2},
      {"a header cut short", two + Member("CUT", 1, 1, t).substr(0, 60), 2},
      {"no magic where the next member should start", two + std::string(120, 'j'), 2},
      {"fork lengths beyond the file", two + Header("BIG", 0x40000000, 0x40000000, t) + "PEnd", 2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

// "PM" is only PackIt when a member's magic follows: text that begins with
// those letters stays text.
TEST(PackItReader, IdentificationProbe) {
  const std::uint32_t t = MacTime(1990, 1, 2, 3, 4, 6);
  struct Case {
    const char* what;
    std::string bytes;
    arv::FormatId id;
  } cases[] = {
      {"a stored archive", Member("A", 40, 0, t) + "PEnd", arv::FormatId::kPackIt},
      {"a coded archive", "PMa4" + std::string(100, '\x99'), arv::FormatId::kPackIt},
      {"text beginning PMS", "PMS and other notes\r\n" + std::string(100, 'x'), arv::FormatId::kAsciiText},
      {"text beginning PMagazine", "PMagazine issue 4\r\n" + std::string(100, 'x'), arv::FormatId::kAsciiText},
      {"PM and binary bytes", "PM\x01\x02" + std::string(100, '\x99'), arv::FormatId::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(c.bytes).formatId, c.id) << c.what;
}

}  // namespace
