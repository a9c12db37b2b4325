#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

enum Kind : unsigned { kFile = 1, kStart = 2, kEnd = 3 };

struct Item {
  unsigned kind;
  std::string name;
  std::uint32_t orig = 0, packed = 0, time = 0;
};

// "FR", then per item the 18-byte header, the name and the packed data.
std::string MakeFreeze(const std::vector<Item>& items) {
  Bytes b;
  b.str("FR");
  for (const Item& i : items) {
    b.u32(i.time).u16(0).u32(i.orig).u32(i.packed).u8(i.kind).u8(0).u8(static_cast<unsigned>(i.name.size())).u8(0);
    b.str(i.name).fill(i.packed, '\x80');
  }
  return b.str();
}

std::string Names(const arv::Archive& cat) {
  std::string s;
  for (arv::u32 i = 1; i <= cat.count; ++i) s += cat.Entry(i).path + cat.Entry(i).name + " ";
  return s;
}

TEST(WindowsFreezeReader, DirectoriesNest) {
  const std::uint32_t t = DosTime(1997, 1, 2, 3, 4, 6);
  arv::Archive& cat = ReadBytes(MakeFreeze({{kStart, "A"},
                                            {kFile, "X", 10, 4, t},
                                            {kStart, "B"},
                                            {kFile, "Y", 20, 8},
                                            {kEnd, ""},
                                            {kFile, "Z", 30, 9},
                                            {kEnd, ""},
                                            {7, "IGNORED", 0, 3},
                                            {kFile, "MY FILE", 1, 1}}));
  EXPECT_EQ(cat.formatId, arv::FormatId::kWinFreeze);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.archiverName, "Windows Freeze");
  EXPECT_EQ(cat.resultCode, 33);
  EXPECT_EQ(Names(cat), "A\\X A\\B\\Y A\\Z \\MY_FILE ");
  const arv::CatalogEntry& x = cat.Entry(1);
  EXPECT_EQ(x.origSize, 10);
  EXPECT_EQ(x.packedSize, 4);
  EXPECT_EQ(static_cast<std::uint32_t>(x.time), t);
  EXPECT_EQ(x.crc, -1);
  EXPECT_EQ(x.attr, arv::atArchive);
}

TEST(WindowsFreezeReader, NestingBeyondTheStackAndEndsWithoutStart) {
  // 70 levels: the five past the stack's 65 add nothing to the path, and
  // their ends still match, so the last member is back at the root.
  std::vector<Item> items;
  for (int i = 0; i < 70; ++i) items.push_back({kStart, "D"});
  items.push_back({kFile, "DEEP", 1, 1});
  for (int i = 0; i < 70; ++i) items.push_back({kEnd, ""});
  items.push_back({kEnd, ""});  // nothing open: ignored
  items.push_back({kFile, "TOP", 1, 1});
  std::string deep;
  for (int i = 0; i < 65; ++i) deep += "D\\";
  arv::Archive& cat = ReadBytes(MakeFreeze(items));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).path, deep);
  EXPECT_EQ(cat.Entry(1).name, "DEEP");
  EXPECT_EQ(cat.Entry(2).path + cat.Entry(2).name, "\\TOP");

  // Long directory names are kept whole, and leaving a directory restores
  // the path before it.
  std::vector<Item> longNames = {{kStart, std::string(200, 'L')}, {kStart, std::string(200, 'M')},
                                 {kFile, "IN", 1, 1},             {kEnd, ""},
                                 {kFile, "OUT", 1, 1}};
  arv::Archive& l = ReadBytes(MakeFreeze(longNames));
  ASSERT_EQ(l.count, 2);
  EXPECT_EQ(l.Entry(1).path, std::string(200, 'L') + "\\" + std::string(200, 'M') + "\\");
  EXPECT_EQ(l.Entry(1).name, "IN");
  EXPECT_EQ(l.Entry(2).path, std::string(200, 'L') + "\\");
  EXPECT_EQ(l.Entry(2).name, "OUT");
}

TEST(WindowsFreezeReader, DataBeyondTheEndEndsTheWalk) {
  std::string ok = MakeFreeze({{kFile, "A", 1, 1}, {kFile, "B", 2, 2}});
  Bytes over;
  over.u32(0).u16(0).u32(5).u32(60).u8(kFile).u8(0).u8(1).u8(0).str("C").fill(10, 'c');
  std::string bytes = ok + over.str() + MakeFreeze({{kFile, "D", 1, 1}}).substr(2);
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_TRUE(cat.IsDamaged());
  // C fits the file but its data would end beyond it: C is listed, and D
  // (inside what C claims) is not.
  EXPECT_EQ(Names(cat), "\\A \\B \\C ");
  // A member the Catalog rejects ends the walk too.
  arv::Archive& r = ReadBytes(MakeFreeze({{kFile, "A", 1, 1}, {kFile, "B", 5, 0}, {kFile, "C", 1, 1}}));
  EXPECT_TRUE(r.IsDamaged());
  EXPECT_EQ(Names(r), "\\A ");
  // A packed size of 0xFFFFFFFF leads far beyond the file, not back.
  Bytes back;
  back.u32(0).u16(0).u32(0).u32(0xFFFFFFFF).u8(kStart).u8(0).u8(1).u8(0).str("Q");
  arv::Archive& b = ReadBytes(ok + back.str() + std::string(40, '\x80'));
  EXPECT_TRUE(b.IsDamaged());
  EXPECT_EQ(b.count, 2);
}

TEST(WindowsFreezeReader, SelfExtractingHeadersFollowTheImage) {
  Bytes exe;
  exe.str("MZ").u16(100).u16(2).zeros(512 + 100 - 6);  // an image of 612 bytes
  arv::Archive& cat = ReadBytes(exe.str() + MakeFreeze({{kStart, "S"}, {kFile, "A", 3, 3}, {kFile, "B", 4, 4}}));
  EXPECT_EQ(cat.formatId, arv::FormatId::kWinFreeze);
  EXPECT_EQ(cat.dataOffset, 612);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(Names(cat), "S\\A S\\B ");
}

// "FR" is also how text begins: the kind byte of the first header must be
// that of a file or a directory.
TEST(WindowsFreezeReader, SignatureNeedsAHeaderKind) {
  struct Case {
    const char* what;
    std::string bytes;
    arv::FormatId id;
  } cases[] = {
      {"a README", "FREE SOFTWARE NOTICE\r\nThis program may be copied freely.\r\n", arv::FormatId::kAsciiText},
      {"text FROM", "FROM: nobody\r\nSubject: a message that starts like an archive\r\n", arv::FormatId::kAsciiText},
      {"a file header", MakeFreeze({{kFile, "A", 1, 1}}) + std::string(30, '\x80'), arv::FormatId::kWinFreeze},
      {"a directory", MakeFreeze({{kStart, "DIR"}, {kFile, "A", 1, 1}, {kEnd, ""}}), arv::FormatId::kWinFreeze},
      {"a directory end first", MakeFreeze({{kEnd, ""}, {kFile, "A", 1, 1}}), arv::FormatId::kWinFreeze},
      {"kind 0", MakeFreeze({{0, "A", 1, 1}}) + std::string(30, '\x80'), arv::FormatId::kNone},
      {"kind 4", MakeFreeze({{4, "A", 1, 1}}) + std::string(30, '\x80'), arv::FormatId::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(c.bytes).formatId, c.id) << c.what;
  std::string out = arvtest::ListBytes(cases[0].bytes);
  EXPECT_NE(out.find("(ASCII Text File)"), std::string::npos) << out;
  EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
}

}  // namespace
