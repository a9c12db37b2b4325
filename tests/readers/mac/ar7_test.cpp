#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// Armour with one prefix per byte: '!' for 0..90, '"' for 91..164, '#' for
// 165..255.
std::string Armour(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b <= 90) out += std::string("!") + static_cast<char>(b + 36);
    else if (b <= 164) out += std::string("\"") + static_cast<char>(b - 38);
    else out += std::string("#") + static_cast<char>(b - 129);
  }
  return out;
}

std::string Header(std::uint32_t packed, std::uint32_t orig, const std::string& name) {
  Bytes h;
  h.u8(1).zeros(6).u32(packed).u32(orig).zeros(6).u8(static_cast<unsigned>(name.size()));
  return h.str() + name;
}

std::string Ar7Text(const std::string& armour) { return "A letter.\r\n,AR7\r\n" + armour + "\r\n"; }

// Sizes whose bytes take every prefix and the two-prefix cases: the
// header bytes are written by hand, the name "AB" after them.
TEST(Ar7Reader, ShiftPrefixes) {
  // Byte 0: '>' (26 with the initial shift). Bytes 1..6: '$' is 0x00.
  // Packed size bytes 7..10: '#~' 0xFF, '"5' 91, '!$' and '$' 0.
  // Original size bytes 11..14: '!!' 0xFD ('!' straight after a prefix is
  // data), a blank, '%' 1 (the shift stays), then on a new line '"', a
  // tab and '$' (38 + 36 = 74) and '"8' (94). Bytes 15..20 zero, byte 21
  // the name length 2, then "AB".
  const std::string armour = ">$$$$$$#~\"5!$$!! %\r\n \"\t$\"8!$$$$$$&!e!f";
  // The packed size (23551) must fit in the file.
  arv::Archive& cat = ReadBytes(Ar7Text(armour + Armour(std::string(22, '\0'))) + std::string(30000, ' '), {"-mt"});
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).packedSize, 0x5BFF);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).origSize), 0x5E4A01FDu);
  EXPECT_EQ(cat.Entry(1).name, "AB");
}

// basic.ar7 was written by make.py: three members, the third in a
// directory; every byte value occurs in DATA.BIN.
TEST(Ar7Reader, Directory) {
  const std::string text = arvtest::ReadFile(arvtest::FixturePath("mac/ar7/basic.ar7"));
  arv::Archive& plain = ReadBytes(text);
  EXPECT_EQ(plain.archiverName, "ASCII Text");
  EXPECT_EQ(plain.count, 0);

  arv::Archive& cat = ReadBytes(text, {"-mt"});
  EXPECT_EQ(cat.archiverName, "AR7");
  EXPECT_EQ(cat.resultCode, 18);
  EXPECT_EQ(cat.formatId, arv::FormatId::kAr7);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(cat.Entry(1).path + cat.Entry(1).name, "\\README.TXT");
  EXPECT_EQ(cat.Entry(1).origSize, 150);
  EXPECT_EQ(cat.Entry(1).packedSize, 72);
  EXPECT_EQ(cat.Entry(1).time, -1);
  EXPECT_EQ(cat.Entry(1).crc, -1);
  EXPECT_EQ(cat.Entry(1).attr, arv::atNone);
  EXPECT_EQ(cat.Entry(2).name, "DATA.BIN");
  EXPECT_EQ(cat.Entry(2).packedSize, 256);
  // Names are taken as stored: a backslash is a directory.
  EXPECT_EQ(cat.Entry(3).path, "DOCS\\");
  EXPECT_EQ(cat.Entry(3).name, "GUIDE.DOC");
  EXPECT_EQ(cat.Entry(3).origSize, 400);

  const std::string out = arvtest::ListBytes(text, {"-mt"}, "\\T\\BASIC.AR7");
  EXPECT_NE(out.find("(AR7 Archive)"), std::string::npos) << out;
}

TEST(Ar7Reader, EndsOfTheWalk) {
  // The first header byte 0: nothing listed, still AR7.
  arv::Archive& empty = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("mac/ar7/empty.ar7")), {"-mt"});
  EXPECT_EQ(empty.archiverName, "AR7");
  EXPECT_EQ(empty.resultCode, 18);
  EXPECT_EQ(empty.count, 0);
  EXPECT_FALSE(empty.IsDamaged());

  // A member whose data runs past the end of the armour is listed; the
  // walk ends at the end of the text.
  arv::Archive& cut = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("mac/ar7/cut.ar7")), {"-mt"});
  ASSERT_EQ(cut.count, 2);
  EXPECT_EQ(cut.Entry(2).name, "LONG.DAT");
  EXPECT_EQ(cut.Entry(2).packedSize, 90);
  EXPECT_FALSE(cut.IsDamaged());

  // Impossible sizes end the walk.
  const std::string bad = Header(0, 7, "BAD") + std::string(5, 't');
  const std::string good = Header(3, 3, "OK") + "abc" + std::string(5, 't');
  arv::Archive& damaged = ReadBytes(Ar7Text(Armour(good + bad + good)) + std::string(300, ' '), {"-mt"});
  EXPECT_TRUE(damaged.IsDamaged());
  EXPECT_EQ(damaged.count, 1);

  // The text ends inside a header, and after a prefix: nothing is made up.
  arv::Archive& header = ReadBytes(Ar7Text(Armour(good).substr(0, 20) + "#") + std::string(300, ' '), {"-mt"});
  EXPECT_EQ(header.count, 0);
  EXPECT_EQ(header.archiverName, "AR7");
}

}  // namespace
