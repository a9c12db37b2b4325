#include <cstdint>

#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

constexpr std::int64_t kWhole = INT64_MAX;  // the record's real length

struct Record {
  std::string path, name;  // path with its 0x01 separators
  std::string data;
  std::uint32_t time = 0;
  unsigned attr = 0x20, flags = 0;
  std::int64_t length = kWhole;  // the stored record length
  std::uint32_t crc = 0;
};

// A record: the 50-byte header (record id, original size at 10, check value
// at 14, record length at 18, Unix time at 34, flags at 38, path and name
// lengths at 44 and 45), the path and name, the attribute word, the data.
std::string MakeRecord(const Record& r) {
  const std::size_t whole = 50 + r.path.size() + r.name.size() + 2 + r.data.size();
  Bytes b;
  b.u8(0x77).u8(0xFF).u8(0x78).u8(0xFF).zeros(6).u32(static_cast<std::uint32_t>(r.data.size())).u32(r.crc)
      .u32(static_cast<std::uint32_t>(r.length == kWhole ? static_cast<std::int64_t>(whole) : r.length)).zeros(12)
      .u32(r.time).u8(r.flags).zeros(5).u8(static_cast<unsigned>(r.path.size()))
      .u8(static_cast<unsigned>(r.name.size())).zeros(4).str(r.path).str(r.name).u16(r.attr).str(r.data);
  return b.str();
}

// The archive header: signature, version, archive time, padding to 51.
std::string Archive(const std::vector<Record>& records, unsigned version = 0x21, std::uint32_t time = 0) {
  Bytes b;
  b.u8(0x76).u8(0xFF).u8(version).u32(time).zeros(44);
  std::string s = b.str();
  for (const Record& r : records) s += MakeRecord(r);
  return s;
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixture is written by make.py from the header layout; its check
// values are the CRC-32 of each member's data.
TEST(CoDecReader, Fixture) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/codec/basic.cd")), {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kCodec);
  EXPECT_EQ(cat.archiverName, "CoDec v2.1");
  EXPECT_EQ(cat.resultCode, 55);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  EXPECT_TRUE(cat.status.Has(arv::Status::kPassworded));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.ArchiveTime()), DosTime(1996, 3, 4, 5, 6, 8));
  ASSERT_EQ(cat.count, 4);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(FullName(a), "\\README.TXT");
  EXPECT_EQ(a.origSize, 64);
  EXPECT_EQ(a.packedSize, 126);  // the whole record: header, name, attributes and data
  EXPECT_EQ(static_cast<std::uint32_t>(a.crc), 0xFFA72CD9u);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), DosTime(1994, 5, 17, 14, 30, 0));
  EXPECT_EQ(a.attr, 0x20);
  EXPECT_EQ(FullName(cat.Entry(2)), "DOCS\\MANUAL.TXT");
  EXPECT_EQ(cat.Entry(2).attr, 0x21);
  EXPECT_EQ(FullName(cat.Entry(3)), "SRC\\LIB\\UTIL.C");
  EXPECT_EQ(FullName(cat.Entry(4)), "\\SECRET.DAT");
  EXPECT_EQ(cat.Entry(4).attr, 0x220);
  // Eight-digit check values and the encrypted mark in the listing.
  std::string out = arvtest::ListBytes(arvtest::ReadFile(arvtest::FixturePath("pc/codec/basic.cd")), {"-vns"});
  EXPECT_NE(out.find("FFA72CD9"), std::string::npos) << out;
  out = arvtest::ListBytes(arvtest::ReadFile(arvtest::FixturePath("pc/codec/basic.cd")));
  EXPECT_NE(out.find("SECRET.DAT *"), std::string::npos) << out;
}

TEST(CoDecReader, PathsAndZone) {
  arv::Archive& cat = ReadBytes(Archive({Record{"ABCD\x01", "FILE.TXT", "x", 315532800 + 3600},
                                         Record{"", "A\x01" "B", "y"}}),
                                {"-z1"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(FullName(cat.Entry(1)), "ABCD\\FILE.TXT");
  // One hour east of UTC: 1 January 1980, 01:00 UTC is midnight there.
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(1980, 1, 1, 0, 0, 0));
  // Without a path the byte 0x01 stays in the name.
  EXPECT_EQ(FullName(cat.Entry(2)), "\\A\x01" "B");
}

// Path and name are read whole, so the attribute word and the next record
// are found; of the 300 bytes the last 255 are kept.
TEST(CoDecReader, LongNames) {
  const std::string path = std::string(99, 'P') + "\x01" + std::string(99, 'Q') + "\x01";
  const std::string name = std::string(100, 'n');
  arv::Archive& cat =
      ReadBytes(Archive({Record{path, name, "data", 0, 0x21}, Record{"", "NEXT", "z", 0, 0x22}}));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  // Kept whole.
  EXPECT_EQ(cat.Entry(1).path, std::string(99, 'P') + "\\" + std::string(99, 'Q') + "\\");
  EXPECT_EQ(cat.Entry(1).name, std::string(100, 'n'));
  EXPECT_EQ(cat.Entry(1).attr, 0x21);
  EXPECT_EQ(FullName(cat.Entry(2)), "\\NEXT");
  EXPECT_EQ(cat.Entry(2).attr, 0x22);
}

TEST(CoDecReader, DateFilterKeepsMembersWithinTheDates) {
  const std::uint32_t t1993 = 725846400, t1995 = 788918400, t1997 = 852076800;  // 1 January of each, UTC
  arv::Archive& cat = ReadBytes(Archive({Record{"", "OLD", "a", t1993}, Record{"", "MID", "b", t1995},
                                         Record{"", "NEW", "c", t1997}}),
                                {"-z0", "-d1-1-94,12-31-96"});
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "MID");
}

// A record length that does not lead beyond the record ends the walk; the
// record there marks the chain broken.
TEST(CoDecReader, RecordLengthsThatDoNotLeadOn) {
  Record zero{"", "EMPTY", ""};
  zero.length = 0;
  Record back{"", "BACK", "bb"};
  back.length = -200;
  struct Case {
    const char* what;
    std::vector<Record> records;
    int count;
  } cases[] = {
      {"a length of 0 with no data", {Record{"", "A", "a"}, zero, Record{"", "C", "c"}}, 2},
      {"a negative length", {Record{"", "A", "a"}, back, Record{"", "C", "c"}}, 1},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Archive(c.records));
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

}  // namespace
