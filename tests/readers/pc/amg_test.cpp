#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// A member: a 38-byte header (record length with the header at 2, original
// size at 6, DOS time at 10, attributes at 14, name and extension fields at
// 21 and 29) and its data.
std::string Member(const std::string& name, const std::string& ext, const std::string& data, std::uint32_t time,
                   unsigned attr = 0x20, std::int64_t recordLength = -1, std::uint32_t orig = 0xFFFFFFFF) {
  std::string n = name, e = ext;
  n.resize(8, '\0');
  e.resize(3, '\0');
  Bytes b;
  b.u16(0).u32(static_cast<std::uint32_t>(recordLength < 0 ? 38 + data.size() : recordLength))
      .u32(orig == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : orig).u32(time).u16(attr).zeros(5).str(n)
      .str(e).zeros(6).str(data);
  return b.str();
}

// The archive header: the signature, the version byte, nine bytes no
// lister reads.
std::string Archive(unsigned version, const std::string& members) {
  return Bytes().u8(0xAD).u8(0x36).u8(version).zeros(9).str(members).str();
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixture is written by make.py from the header layout.
TEST(AmgReader, Fixture) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/amg/basic.amg")));
  EXPECT_EQ(cat.formatId, arv::FormatId::kAmg);
  EXPECT_EQ(cat.archiverName, "AMG v1.2");
  EXPECT_EQ(cat.resultCode, 62);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 4);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(FullName(a), "\\README.TXT");
  EXPECT_EQ(a.origSize, 64);
  EXPECT_EQ(a.packedSize, 64);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), DosTime(1993, 7, 14, 10, 30, 22));
  EXPECT_EQ(a.crc, -1);
  EXPECT_EQ(a.attr, 0x20);
  EXPECT_EQ(FullName(cat.Entry(2)), "\\MAKEFILE");
  EXPECT_EQ(FullName(cat.Entry(3)), "\\ABCDEF.C");
  EXPECT_EQ(cat.Entry(3).attr, 0x23);
  EXPECT_EQ(FullName(cat.Entry(4)), "\\EMPTY.DAT");
  EXPECT_EQ(cat.Entry(4).origSize, 0);
}

TEST(AmgReader, Names) {
  struct Case {
    std::string name, ext;
    const char* listed;
  } cases[] = {
      {"ABCDEF", "TXT", "\\ABCDEF.TXT"},
      {"ABCDEF", std::string("\0XY", 3), "\\ABCDEF"},  // the extension starts with a zero byte: no dot
      {"NAME", std::string("C\0Z", 3), "\\NAME.C"},
      {"with sp", "A/B", "\\with sp.A/B"},            // as stored: no conversion
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Archive(0x10, Member(c.name, c.ext, "data", 0)));
    ASSERT_EQ(cat.count, 1) << c.listed;
    EXPECT_EQ(FullName(cat.Entry(1)), c.listed);
  }
  EXPECT_EQ(ReadBytes(Archive(0x3A, Member("A", "", "x", 0))).archiverName, "AMG v3.:");
}

TEST(AmgReader, DamagedArchives) {
  const std::string one = Member("ONE", "TXT", "first member", 0);
  struct Case {
    const char* what;
    std::string members;
    int count;
  } cases[] = {
      {"a header cut short at the end", one + std::string(20, 'x'), 1},
      {"a record shorter than its header", one + Member("BACK", "", "", 0, 0x20, 10) + one, 1},
      {"data without a packed size", one + Member("NONE", "", "", 0, 0x20, 38, 100) + one, 1},
      {"no member at all", std::string(20, '\0'), 0},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Archive(0x10, c.members));
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

}  // namespace
