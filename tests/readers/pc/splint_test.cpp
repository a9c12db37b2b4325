#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// Signature, a byte not used, the original size, the name and its NUL, the
// compressed data.
std::string MakeSplint(const std::string& name, std::uint32_t orig, std::size_t packed) {
  return Bytes().u8(0x93).u8(0xB9).u8(1).u32(orig).str(name).u8(0).fill(packed, '\xC3').str();
}

TEST(SplintReader, NameAndSizesAsStored) {
  struct Case {
    const char* what;
    std::string name;
    std::uint32_t orig;
    std::size_t packed;
    bool longName;
  } cases[] = {
      {"a blank stays", "MY NOTES.TXT", 4000, 1400, false},
      // The terminator is no part of the name: 12 characters are no long name.
      {"an 8.3 name", "LONGNAME.TXT", 100, 50, false},
      {"13 characters", "LONGERNAME.TX", 100, 50, true},
      {"a slash stays", "dir/a b.c", 77, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(MakeSplint(c.name, c.orig, c.packed));
    EXPECT_EQ(cat.formatId, arv::FormatId::kSplint);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, "Splint");
    EXPECT_EQ(cat.resultCode, 67);
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path, "\\");
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.origSize, static_cast<arv::i32>(c.orig));
    EXPECT_EQ(e.packedSize, static_cast<arv::i32>(c.packed));  // file size - 7 - (name length + 1)
    EXPECT_EQ(e.time, -1);
    EXPECT_EQ(e.crc, -1);
    EXPECT_EQ(e.attr, arv::atNone);
    EXPECT_EQ(cat.status.Has(arv::Status::kLongNames), c.longName);
  }
  std::string out = arvtest::ListBytes(MakeSplint("MY NOTES.TXT", 4000, 1400));
  EXPECT_NE(out.find("\r\n      4000        1400  0.350                        MY NOTES.TXT\r\n"), std::string::npos)
      << out;
}

TEST(SplintReader, EdgesOfTheHeader) {
  // No NUL within 255 bytes: the name is those 255 bytes and the data
  // counts from their end.
  arv::Archive& cat = ReadBytes(Bytes().u8(0x93).u8(0xB9).u8(1).u32(500).fill(300, 'Z').str());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).packedSize, 300 - 255);
  // Behind a stub the header counts from the end of the image.
  Bytes exe;
  exe.str("MZ").u16(88).u16(2).zeros(512 + 88 - 6);
  arv::Archive& sfx = ReadBytes(exe.str() + MakeSplint("A.TXT", 9, 40));
  EXPECT_EQ(sfx.dataOffset, 600);
  ASSERT_EQ(sfx.count, 1);
  EXPECT_EQ(sfx.Entry(1).name, "A.TXT");
  EXPECT_EQ(sfx.Entry(1).origSize, 9);
  EXPECT_EQ(sfx.Entry(1).packedSize, 40);
  // An original size with no data after the name is rejected.
  arv::Archive& bad = ReadBytes(MakeSplint(std::string(30, 'E'), 9, 0));
  EXPECT_TRUE(bad.IsDamaged());
  EXPECT_EQ(bad.count, 0);
}

}  // namespace
