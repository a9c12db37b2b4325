#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/xz/" + name)); }

// The files xz made (make.sh); sizes and checks as `xz -lvv` lists them.
// Only a file of one block with a CRC-32 check has the CRC-32 of the
// whole original.
TEST(XzReader, RealFilesListTheIndexedSize) {
  struct Case {
    const char* file;
    arv::i64 orig;
    arv::i32 crc;
    bool damaged;
  };
  const Case cases[] = {
      {"fox.txt.xz", 45, -1, false},  // CRC-64
      {"crc32.xz", 45, static_cast<arv::i32>(0xeb50cc6a), false},
      {"nocheck.xz", 150000, -1, false},
      {"blocks.xz", 150000, -1, false},  // 38 blocks
      {"padded.xz", 150045, -1, false},  // two streams, stream padding
      {"cut.xz", 0, -1, true},           // no footer: the size is unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kXz);
    EXPECT_EQ(cat.archiverName, "xz");
    EXPECT_EQ(cat.resultCode, 79);
    EXPECT_EQ(cat.IsDamaged(), c.damaged);
    EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, "\\<undefined>");
    EXPECT_EQ(e.origSize, c.orig);
    EXPECT_EQ(e.packedSize, static_cast<arv::i64>(bytes.size()));
    EXPECT_EQ(e.crc, c.crc);
    EXPECT_EQ(e.time, cat.ArchiveTime());
  }
}

// An index number: seven bits a byte, the lowest first.
std::string Number(unsigned long long v) {
  std::string s;
  do {
    s += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    v >>= 7;
  } while (v);
  return s;
}

// (The blocks can be left out, and the record count given as its bytes.)
std::string Stream(const std::vector<std::pair<unsigned long long, unsigned long long>>& records,
                   const std::string& countText = "", bool withBlocks = true) {
  std::string s = std::string("\xFD" "7zXZ\0\0\x01", 8) + "CRC!";
  if (withBlocks)
    for (auto& r : records) s.append((r.first + 3) / 4 * 4, '\0');
  std::string index = std::string(1, '\0') + (countText.empty() ? Number(records.size()) : countText);
  for (auto& r : records) index += Number(r.first) + Number(r.second);
  index.append((4 - index.size() % 4) % 4, '\0');
  index += "CRC!";
  s += index;
  return s + Bytes().str("CRC!").u32(static_cast<std::uint32_t>(index.size() / 4 - 1)).str(std::string("\0\x01YZ", 4)).str();
}

TEST(XzReader, IndexSizesAreSixtyFourBitsAndChecked) {
  // 5 GiB in two blocks: the sum needs more than 32 bits.
  arv::Archive& big = ReadBytes(Stream({{16, 3ull << 30}, {16, 2ull << 30}}));
  EXPECT_FALSE(big.IsDamaged());
  ASSERT_EQ(big.count, 1);
  EXPECT_EQ(big.Entry(1).origSize, 5ll << 30);
  // A count far beyond what the index holds ends at the index's end.
  arv::Archive& count = ReadBytes(Stream({{16, 100}}, Number(1ull << 60)));
  EXPECT_TRUE(count.IsDamaged());
  ASSERT_EQ(count.count, 1);
  EXPECT_EQ(count.Entry(1).origSize, 0);
  // Blocks larger than the file in front of the index.
  EXPECT_TRUE(ReadBytes(Stream({{1000000, 100}}, "", false)).IsDamaged());
}

}  // namespace
