#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/lzip/" + name)); }

// The files lzip made (make.sh); sizes as `lzip -lv` lists them. One
// member's trailer gives the CRC-32 of the whole original.
TEST(LzipReader, RealFilesListTheTrailersSizes) {
  struct Case {
    const char* file;
    arv::i64 orig;
    arv::i32 crc;
    bool damaged;
  };
  const Case cases[] = {
      {"fox.txt.lz", 45, static_cast<arv::i32>(0xeb50cc6a), false},
      {"multi.lz", 150045, -1, false},
      {"cut.lz", 0, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kLzip);
    EXPECT_EQ(cat.archiverName, "lzip");
    EXPECT_EQ(cat.resultCode, 81);
    EXPECT_EQ(cat.IsDamaged(), c.damaged);
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, "\\<undefined>");
    EXPECT_EQ(e.origSize, c.orig);
    EXPECT_EQ(e.packedSize, static_cast<arv::i64>(bytes.size()));
    EXPECT_EQ(e.crc, c.crc);
  }
}

// A member of n bytes of LZMA data (zeros) with the trailer given.
std::string Member(std::size_t n, std::uint64_t dataSize, std::uint64_t memberSize) {
  return Bytes()
      .str("LZIP\x01\x0C")
      .zeros(n)
      .u32(0x12345678)
      .u32(static_cast<std::uint32_t>(dataSize))
      .u32(static_cast<std::uint32_t>(dataSize >> 32))
      .u32(static_cast<std::uint32_t>(memberSize))
      .u32(static_cast<std::uint32_t>(memberSize >> 32))
      .str();
}

TEST(LzipReader, MemberSizesLeadBackToHeaders) {
  // 3 GiB and 2 GiB of original in two members: the sizes are 64-bit.
  arv::Archive& big = ReadBytes(Member(20, 3ull << 30, 46) + Member(30, 2ull << 30, 56));
  EXPECT_FALSE(big.IsDamaged());
  ASSERT_EQ(big.count, 1);
  EXPECT_EQ(big.Entry(1).origSize, 5ll << 30);
  EXPECT_EQ(big.Entry(1).crc, -1);
  // A member size that does not lead to a header, one larger than the
  // file, and one of 0 (which would not move back at all).
  for (std::uint64_t size : {45ull, 1000ull, 0ull}) {
    SCOPED_TRACE(size);
    arv::Archive& cat = ReadBytes(Member(20, 100, size));
    EXPECT_TRUE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).origSize, 0);
  }
}

}  // namespace
