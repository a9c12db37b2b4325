#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// A member: the 122-byte header (signature, version at 4, sizes at 25 and
// 29, attributes at 33, DOS time at 35, check value at 39, the counted file
// name at 41 and path at 54) and its data. The length bytes can be given
// apart from the stored characters.
std::string Member(unsigned version, const std::string& path, const std::string& name, const std::string& data,
                   std::uint32_t time = 0, int nameLength = -1, int pathLength = -1) {
  std::string n = name.substr(0, 12), p = path.substr(0, 67);
  n.resize(12, '\0');
  p.resize(67, '\0');
  Bytes b;
  b.str("MDmd").u8(version).zeros(20).u32(static_cast<std::uint32_t>(data.size()))
      .u32(static_cast<std::uint32_t>(data.size())).u16(0x20).u32(time).u16(0xBEEF)
      .u8(nameLength < 0 ? static_cast<unsigned>(name.size()) : static_cast<unsigned>(nameLength)).str(n)
      .u8(pathLength < 0 ? static_cast<unsigned>(path.size()) : static_cast<unsigned>(pathLength)).str(p).str(data);
  return b.str();
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixture is written by make.py from the header layout; its check
// values are the CRC-16 of each member's data.
TEST(MdcdReader, Fixture) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/mdcd/basic.mdc")));
  EXPECT_EQ(cat.formatId, arv::FormatId::kMdcd);
  EXPECT_EQ(cat.archiverName, "MDCD v1.2");  // the highest of the versions 10, 12 and 10
  EXPECT_EQ(cat.resultCode, 66);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(FullName(a), "\\README.TXT");  // an empty path: at the root
  EXPECT_EQ(a.origSize, 64);
  EXPECT_EQ(a.packedSize, 64);
  EXPECT_EQ(a.crc, 0xC9E4);
  EXPECT_EQ(a.attr, 0x20);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), DosTime(1993, 7, 14, 10, 30, 22));
  EXPECT_EQ(FullName(cat.Entry(2)), "DOCS\\MANUAL.TXT");
  EXPECT_EQ(cat.Entry(2).attr, 0x21);
  EXPECT_EQ(FullName(cat.Entry(3)), "DOCS\\SUB\\DEEP.TXT");
}

TEST(MdcdReader, NameFields) {
  // Length bytes beyond their fields count as the fields' sizes; the name
  // is taken as stored.
  const std::string longPath = std::string(66, 'p') + "\\";
  arv::Archive& cat = ReadBytes(Member(10, longPath, "ABCDEFGH.TXT", "x", 0, 200, 255) +
                                Member(10, "", "my file", "y"));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).path, longPath);
  EXPECT_EQ(cat.Entry(1).name, "ABCDEFGH.TXT");
  EXPECT_EQ(FullName(cat.Entry(2)), "\\my file");
  EXPECT_EQ(cat.archiverName, "MDCD v1.0");
}

TEST(MdcdReader, DamagedArchives) {
  const std::string two = Member(10, "", "ONE", "one") + Member(10, "", "TWO", "two");
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"bytes without the signature after the members", two + std::string(130, 'j'), 2},
      {"a header cut short within its signature", two + "MD", 2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

}  // namespace
