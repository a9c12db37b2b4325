/*
 * Checks the Hyper reader on a fixture and on archives made by joining the output of Member. There
 * is no archive header: each member carries its own signature and version, and the archiver name
 * is taken from the highest version among the members read. ReadBytes gives the catalog to
 * compare, with entries numbered from 1.
 */
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// The fixed part is 22 bytes, with the version at offset 3 and the name length in the last byte;
// the name and then the data follow. Damage relies on these positions for its cuts.
std::string Member(const std::string& name, unsigned version, std::uint32_t orig, std::uint32_t packed,
                   std::uint32_t time = 0, unsigned attr = 0x20) {
  return Bytes().str("\x1AST").u8(version).u32(packed).u32(orig).u32(time).u32(0).u8(attr)
      .u8(static_cast<unsigned>(name.size())).str(name).fill(packed, 'd');
}

// basic.hyp is written by make.py from the header layout.
TEST(HyperReader, FixtureMembers) {
  std::string bytes = arvtest::ReadFile(arvtest::FixturePath("pc/hyper/basic.hyp"));
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_EQ(cat.formatId, arv::FormatId::kHyper);
  EXPECT_EQ(cat.archiverName, "Hyper v2.5");
  EXPECT_EQ(cat.resultCode, 31);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 4);
  const arv::CatalogEntry& e = cat.Entry(2);
  EXPECT_EQ(e.path, "TOOLS\\");
  EXPECT_EQ(e.name, "PACK.EXE");
  EXPECT_EQ(e.origSize, 200);
  EXPECT_EQ(e.attr, 0x21);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), DosTime(1991, 7, 5, 9, 0, 10));
  EXPECT_EQ(e.crc, -1);
  EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
  // Names are kept as stored.
  EXPECT_EQ(cat.Entry(3).name, "odd name/x");
  std::string out = arvtest::ListBytes(bytes, {"-vn+16hs"});
  EXPECT_NE(out.find("\r\nPACK.EXE\r\n"), std::string::npos) << out;
}

TEST(HyperReader, HighestVersionNamesTheArchiver) {
  struct Case {
    // The two halves of the version byte become the digits around the dot, so 0x25 gives 2.5. A
    // half above 9 runs on past '9' in ASCII: 0xA0 gives '0' + 10, which is ':'.
    std::vector<unsigned> versions;
    const char* name;
  } cases[] = {
      {{0x21, 0x25}, "Hyper v2.5"},
      {{0x25, 0x21}, "Hyper v2.5"},
      {{0x30}, "Hyper v3.0"},
      {{0x00}, "Hyper v0.0"},
      {{0x21, 0xA0}, "Hyper v:.0"},  // the version byte compares unsigned
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (unsigned v : c.versions) bytes += Member("M", v, 10, 10);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.archiverName, c.name);
    EXPECT_EQ(cat.count, static_cast<int>(c.versions.size()));
  }
}

// A header or name cut short by the end of the file is a truncated
// archive: the members before it stay.
TEST(HyperReader, Damage) {
  std::string a = Member("FIRST.TXT", 0x25, 30, 30);
  std::string b = Member("SECOND.TXT", 0x26, 4, 4);
  // A cut at 10 bytes ends inside the fixed part, and one at 25 leaves three letters of
  // SECOND.TXT. Neither lets version 0x26 reach the archiver name. Missing data at the very end is
  // not damage, as the member's header was read whole.
  struct Case {
    const char* what;
    std::string bytes;
    int count;
    bool damaged;
    const char* archiver;
  } cases[] = {
      {"whole", a + b, 2, false, "Hyper v2.6"},
      {"header cut short", a + b.substr(0, 10), 1, true, "Hyper v2.5"},
      {"name cut short", a + b.substr(0, 25), 1, true, "Hyper v2.5"},
      {"data cut short", a + b.substr(0, b.size() - 1), 2, false, "Hyper v2.6"},
      {"a refused member, and the walk goes on", a + Member("ZERO", 0x21, 7, 0) + b, 2, true, "Hyper v2.6"},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.what;
    EXPECT_EQ(cat.Entry(1).name, "FIRST.TXT") << c.what;
  }
}

}  // namespace
