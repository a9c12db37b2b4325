#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/zstd/" + name)); }

// The files zstd made (make.sh); sizes and checksums as `zstd -lv` lists
// them. A frame written from a pipe states no content size.
TEST(ZstdReader, RealFilesListTheFramesContentSize) {
  struct Case {
    const char* file;
    arv::i64 orig;
    arv::i32 crc;
    bool damaged;
  };
  const Case cases[] = {
      {"fox.txt.zst", 45, static_cast<arv::i32>(0xc357d5cd), false},
      {"nocheck.zst", 45, -1, false},
      {"stdin.zst", 0, static_cast<arv::i32>(0x7847c344), false},
      {"skippable.zst", 150045, -1, false},  // a skippable frame and two frames
      {"cut.zst", 0, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kZstd);
    EXPECT_EQ(cat.archiverName, "Zstandard");
    EXPECT_EQ(cat.resultCode, 80);
    EXPECT_EQ(cat.IsDamaged(), c.damaged);
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, "\\<undefined>");
    EXPECT_EQ(e.origSize, c.orig);
    EXPECT_EQ(e.packedSize, static_cast<arv::i64>(bytes.size()));
    EXPECT_EQ(e.crc, c.crc);
  }
}

// A frame: its descriptor, the size field it announces, and raw blocks.
std::string Frame(unsigned descriptor, const std::string& sizeField, const std::string& blocks) {
  return Bytes().u32(0xFD2FB528).u8(descriptor).str(sizeField).str(blocks).str();
}
std::string RawBlock(unsigned size, bool last) {
  const unsigned header = (size << 3) | (last ? 1 : 0);
  return Bytes().u8(header & 0xFF).u8((header >> 8) & 0xFF).u8(header >> 16).str(std::string(size, 'z')).str();
}

TEST(ZstdReader, ContentSizeFieldsOfEveryWidth) {
  const std::string blocks = RawBlock(40, true);
  struct Case {
    const char* what;
    std::string frame;
    arv::i64 orig;
  };
  const Case cases[] = {
      {"single segment, one byte", Frame(0x20, "\x28", blocks), 40},
      {"two bytes, 256 added", Frame(0x40 | 0x20, Bytes().u16(1000), blocks), 1256},
      {"four bytes", Frame(0x80, Bytes().u8(0x58).u32(3000000000u), blocks), 3000000000ll},
      {"eight bytes", Frame(0xC0, Bytes().u8(0x58).u32(0).u32(0x100), blocks), 1ll << 40},
      {"none: unknown", Frame(0x00, "\x58", blocks), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(c.frame);
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).origSize, c.orig);
  }
}

TEST(ZstdReader, DamagedFramesAndBlocks) {
  const std::string pad(40, '\0');
  // A reserved block type; a block running past the end; bytes after the
  // last frame that begin no frame.
  EXPECT_TRUE(ReadBytes(Frame(0x20, "\x28", "\x07\x00\x00" + pad)).IsDamaged());
  EXPECT_TRUE(ReadBytes(Frame(0x20, "\x28", RawBlock(40, true).substr(0, 30))).IsDamaged());
  arv::Archive& junk = ReadBytes(Frame(0x20, "\x28", RawBlock(40, true)) + "junk");
  EXPECT_TRUE(junk.IsDamaged());
  ASSERT_EQ(junk.count, 1);
  EXPECT_EQ(junk.Entry(1).origSize, 0);
  // Many empty raw blocks: the walk goes on by three bytes a block.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += RawBlock(0, false);
  arv::Archive& walk = ReadBytes(Frame(0x20, std::string(1, '\0'), many + RawBlock(0, true)));
  EXPECT_FALSE(walk.IsDamaged());
  ASSERT_EQ(walk.count, 1);
}

}  // namespace
