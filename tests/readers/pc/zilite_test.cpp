#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// A member: the 39-byte header (name at 7, DOS time at 20, sizes at 24 and
// 28, check value at 32) and its data.
std::string Member(const std::string& name, const std::string& data, std::uint32_t time = 0,
                   std::uint32_t orig = 0xFFFFFFFF) {
  std::string n = name;
  n.resize(13, '\0');
  Bytes b;
  b.zeros(7).str(n).u32(time).u32(orig == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : orig)
      .u32(static_cast<std::uint32_t>(data.size())).u16(0x1234).zeros(5).str(data);
  return b.str();
}

const std::string kSignature("\x01ZPK\x01", 5);

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixture is written by make.py from the header layout; its check
// values are the CRC-16 of each member's data.
TEST(ZiLiteReader, Fixture) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/zilite/basic.zpk")));
  EXPECT_EQ(cat.formatId, arv::FormatId::kZiLite);
  EXPECT_EQ(cat.archiverName, "Zi-Lite");
  EXPECT_EQ(cat.resultCode, 52);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(FullName(a), "\\README.TXT");
  EXPECT_EQ(a.origSize, 64);
  EXPECT_EQ(a.packedSize, 64);
  EXPECT_EQ(a.crc, 0xC9E4);
  EXPECT_EQ(a.attr, 0x20);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), DosTime(1993, 7, 14, 10, 30, 22));
  // Member names: a blank becomes "_", a slash the separator; a name that
  // fills its 13 bytes has no zero byte.
  EXPECT_EQ(FullName(cat.Entry(2)), "\\MY_FILE.TEXT1");
  EXPECT_EQ(FullName(cat.Entry(3)), "DOCS\\NOTE.TXT");
}

TEST(ZiLiteReader, TheWalkEndsOnlyAtTheEnd) {
  // A header that ends the file has no member after it; one that is
  // rejected (a size without packed data) does not end the walk.
  arv::Archive& cat = ReadBytes(kSignature + Member("ONE", "one") + Member("BAD", "", 0, 100) +
                                Member("TWO", "two") + Member("LAST", ""));
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "ONE");
  EXPECT_EQ(cat.Entry(2).name, "TWO");
}

TEST(ZiLiteReader, SelfExtracting) {
  // An image of 1000 bytes, the archive at 12341, where a known stub puts it.
  std::string exe = Bytes().str("MZ").u16(1000 - 512).u16(2).str();
  exe.resize(12341, '\x90');
  arv::Archive& cat = ReadBytes(exe + kSignature + Member("IN.SFX", "data"));
  EXPECT_EQ(cat.formatId, arv::FormatId::kZiLite);
  EXPECT_EQ(cat.dataOffset, 12341);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "IN.SFX");
}

}  // namespace
