/*
 * Checks how JRchive archives are recognised, walked and listed, using two stored fixtures and
 * archives built in memory. ArchiveHeader and one or more Member strings are joined into a byte
 * string, which ReadBytes turns into a catalog whose entries, damage flag and status the tests
 * inspect. ListBytes runs the same bytes through to the printed listing. Entries are numbered from
 * 1 in file order.
 */
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// Fourteen bytes: the seven-letter signature, a version character and six zeros. The version
// character ends up in the archiver name, so '3' gives "JRchive v3".
std::string ArchiveHeader(char version = '2') { return Bytes().str("JRchive").u8(version).zeros(6); }

// The size counts only the data, not the LF after the name or the closing zero byte.
// Member("FIRST", 20) therefore takes 4+4+5+1+20+1 = 35 bytes, and the next member starts right
// after them.
std::string Member(const std::string& name, std::uint32_t size, std::uint32_t time = 0) {
  return Bytes().u32(time).u32(size).str(name).u8(10).fill(size, 'd').u8(0);
}

// basic.jrc and volume.jrc are written by make.py from the header layout.
TEST(JrchiveReader, FixtureMembers) {
  std::string bytes = arvtest::ReadFile(arvtest::FixturePath("pc/jrchive/basic.jrc"));
  arv::Archive& cat = ReadBytes(bytes, {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kJrchive);
  EXPECT_EQ(cat.archiverName, "JRchive v1");
  EXPECT_EQ(cat.resultCode, 56);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_FALSE(cat.status.Has(arv::Status::kMultiVolume));
  ASSERT_EQ(cat.count, 4);
  const arv::CatalogEntry& e = cat.Entry(2);
  EXPECT_EQ(e.path, "SRC\\");
  EXPECT_EQ(e.name, "MAIN.C");
  EXPECT_EQ(e.origSize, 0);
  EXPECT_EQ(e.packedSize, 30);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), DosTime(1995, 10, 21, 16, 45, 12));
  EXPECT_EQ(e.attr, 0xFFFF);
  EXPECT_EQ(e.crc, -1);
  // Names are kept as stored.
  EXPECT_EQ(cat.Entry(3).name, "Mixed Case.Txt");
  // Only the stored size is known: Original and Ratio stay blank.
  std::string out = arvtest::ListBytes(bytes, {"-z0"});
  // The 30 ends at column 22, where the packed size is printed. A value under Original or Ratio
  // would replace blanks and break the match.
  EXPECT_NE(out.find("\r\n                    30         10-21-1995 04:45:12p  MAIN.C\r\n"), std::string::npos)
      << out;
}

TEST(JrchiveReader, VolumeCatalogMarksAMultiVolumeArchive) {
  std::string bytes = arvtest::ReadFile(arvtest::FixturePath("pc/jrchive/volume.jrc"));
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_TRUE(cat.status.Has(arv::Status::kMultiVolume));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "JRchive.cat");  // listed like any other member
  EXPECT_NE(arvtest::ListBytes(bytes).find("\xFE This file is part of a multipartite archive.\r\n"),
            std::string::npos);
  // The name must match exactly.
  arv::Archive& other = ReadBytes(ArchiveHeader() + Member("JRCHIVE.CAT", 20) + Member("jrchive.cat", 20));
  EXPECT_EQ(other.count, 2);
  EXPECT_FALSE(other.status.Has(arv::Status::kMultiVolume));
}

TEST(JrchiveReader, NameLines) {
  std::string a = Member("FIRST", 20);
  // Each case starts with a whole FIRST member, so any damage comes after something that can be
  // listed. A stored size of 0xFFFFFFF0 would be -16 if read as signed; the walk must end there,
  // with FIRST kept.
  struct Case {
    const char* what;
    std::string bytes;
    int count;
    bool damaged;
    std::string lastName;
  } cases[] = {
      {"whole", ArchiveHeader() + a + Member("SECOND", 3), 2, false, "SECOND"},
      // The name keeps 255 characters; the walk finds the data after the LF.
      {"long name line", ArchiveHeader() + a + Member("D\\" + std::string(300, 'n'), 3) + Member("LAST", 1), 3, false,
       "LAST"},
      {"name line reaching the end of the file", ArchiveHeader() + a + Bytes().u32(0).u32(5).str("CUT NAME").str(), 1,
       true, "FIRST"},
      {"sizes cut short", ArchiveHeader() + a + "\x01\x02", 1, true, "FIRST"},
      {"stored size beyond the file", ArchiveHeader() + a + Bytes().u32(0).u32(0xFFFFFFF0).str("BIG\n").str(), 1, true,
       "FIRST"},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    // Damage further on must not stop the format from being recognised.
    EXPECT_EQ(cat.formatId, arv::FormatId::kJrchive) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    // Entry(count) is the last member, which shows where the walk ended.
    EXPECT_EQ(cat.Entry(cat.count).name, c.lastName) << c.what;
  }
  // The directory goes to path with its backslash, and all 300 remaining characters stay in name.
  arv::Archive& cat = ReadBytes(ArchiveHeader() + a + Member("D\\" + std::string(300, 'n'), 3));
  EXPECT_EQ(cat.Entry(2).path, "D\\");
  EXPECT_EQ(cat.Entry(2).name, std::string(300, 'n'));
}

TEST(JrchiveReader, SelfExtractingArchiveAtItsStubOffset) {
  Bytes exe;
  // Two full 512-byte pages plus 0x100 bytes make 1280. The 6 header bytes are taken off the
  // padding so that the stub is exactly 16202 bytes long, well past the end of the image.
  exe.str("MZ").u16(0x100).u16(3).zeros(16202 - 6);  // an image of 1280 bytes; the archive at 16202
  std::string jrc = ArchiveHeader('3') + Member("ONE.TXT", 5) + Member("TWO.TXT", 6);
  arv::Archive& cat = ReadBytes(exe.str() + jrc);
  EXPECT_EQ(cat.formatId, arv::FormatId::kJrchive);
  EXPECT_EQ(cat.dataOffset, 16202);
  EXPECT_EQ(cat.archiverName, "JRchive v3");
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, "TWO.TXT");
  EXPECT_NE(arvtest::ListBytes(exe.str() + jrc).find("(Self-Extracting JRchive v3 Archive)"), std::string::npos);
}

}  // namespace
