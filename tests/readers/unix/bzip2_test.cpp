#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/bzip2/" + name)); }

// A bzip2 stream stores no name, time or size: one member of unknown
// original size, dated with the file.
TEST(Bzip2Reader, RealFilesListOneMemberOfUnknownSize) {
  for (const char* file : {"fox.txt.bz2", "multi.bz2"}) {
    SCOPED_TRACE(file);
    const std::string bytes = Fixture(file);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kBzip2);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, "bzip2");
    EXPECT_EQ(cat.resultCode, 78);
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, "\\<undefined>");
    EXPECT_EQ(e.origSize, 0);
    EXPECT_EQ(e.packedSize, static_cast<arv::i64>(bytes.size()));
    EXPECT_EQ(e.time, cat.ArchiveTime());
    EXPECT_EQ(e.crc, -1);
    EXPECT_EQ(e.attr, arv::atArchive);
  }
  EXPECT_NE(arvtest::ListBytes(Fixture("fox.txt.bz2")).find("(bzip2 Archive)"), std::string::npos);
}

// "BZh" begins text too: a block's magic must follow the size digit.
TEST(Bzip2Reader, IdentifiedByTheMagicOfTheFirstBlock) {
  const std::string pi = "\x31\x41\x59\x26\x53\x59", end = "\x17\x72\x45\x38\x50\x90";
  const std::string tail(40, '\xAA');
  EXPECT_EQ(ReadBytes("BZh9" + pi + tail).formatId, arv::FormatId::kBzip2);
  EXPECT_EQ(ReadBytes("BZh1" + end + tail).formatId, arv::FormatId::kBzip2);  // an empty stream
  EXPECT_EQ(ReadBytes("BZh0" + pi + tail).formatId, arv::FormatId::kNone);
  EXPECT_EQ(ReadBytes("BZh9 is what the header of a bzip2 file starts with.").formatId, arv::FormatId::kAsciiText);
}

}  // namespace
