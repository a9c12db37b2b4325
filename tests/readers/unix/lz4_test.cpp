#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/lz4/" + name)); }

// The files lz4 made (make.sh); sizes as `lz4 --list -v` lists them. lz4
// states the content size only when told to; the content checksum is the
// XXH32 of the original.
TEST(Lz4Reader, RealFilesListTheContentSize) {
  struct Case {
    const char* file;
    arv::i64 orig;
    arv::i32 crc;
    bool damaged;
  };
  const Case cases[] = {
      {"fox.txt.lz4", 0, static_cast<arv::i32>(0x51899a39), false},
      {"sized.lz4", 45, static_cast<arv::i32>(0x51899a39), false},
      {"blocks.lz4", 150000, -1, false},  // block checksums, no content checksum
      {"legacy.lz4", 0, -1, false},
      {"multi.lz4", 150045, -1, false},
      {"cut.lz4", 0, -1, true},  // no end mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kLz4);
    EXPECT_EQ(cat.archiverName, "LZ4");
    EXPECT_EQ(cat.resultCode, 82);
    EXPECT_EQ(cat.IsDamaged(), c.damaged);
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, "\\<undefined>");
    EXPECT_EQ(e.origSize, c.orig);
    EXPECT_EQ(e.packedSize, static_cast<arv::i64>(bytes.size()));
    EXPECT_EQ(e.crc, c.crc);
  }
}

TEST(Lz4Reader, FramesWalkedByTheirFlags) {
  const std::string block = Bytes().u32(0x80000000u | 36).fill(36, 'q').str();
  auto frame = [&](unsigned flags, const std::string& fields, const std::string& blocks) {
    return Bytes().u32(0x184D2204).u8(flags).u8(0x40).str(fields).u8(0).str(blocks).u32(0).str();
  };
  // A content size of 2^40: 64-bit.
  arv::Archive& big = ReadBytes(frame(0x48, Bytes().u32(0).u32(0x100), block));
  EXPECT_FALSE(big.IsDamaged());
  ASSERT_EQ(big.count, 1);
  EXPECT_EQ(big.Entry(1).origSize, 1ll << 40);
  // A dictionary id and block checksums are stepped over.
  arv::Archive& sums = ReadBytes(frame(0x59, Bytes().u32(0).u32(0).u32(7), block + "SUM!"));
  EXPECT_FALSE(sums.IsDamaged());
  // A second frame with version bits other than 01, and a block that
  // runs past the end.
  arv::Archive& version = ReadBytes(frame(0x48, Bytes().u32(36).u32(0), block) + frame(0x88, "", block));
  EXPECT_TRUE(version.IsDamaged());
  ASSERT_EQ(version.count, 1);
  EXPECT_EQ(version.Entry(1).origSize, 0);
  EXPECT_TRUE(ReadBytes(frame(0x40, "", Bytes().u32(1000).fill(40, 'q').str())).IsDamaged());
}

}  // namespace
