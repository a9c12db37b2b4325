#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

struct Member {
  unsigned method = 2;
  std::string name;
  std::uint32_t orig = 0, packed = 0, time = 0;
  unsigned crc = 0;
};

// One member header as the format lays it out (the date word before the
// time word; method 1 has no original size), followed by its data.
std::string ArcMember(const Member& m) {
  Bytes b;
  std::string name = m.name;
  name.resize(13, '\0');
  b.u8(0x1A).u8(m.method).str(name).u32(m.packed).u16(m.time >> 16).u16(m.time & 0xFFFF).u16(m.crc);
  if (m.method != 1) b.u32(m.orig);
  b.fill(m.packed, 'x');
  return b;
}

std::string MakeArc(const std::vector<Member>& members, const std::string& tail = std::string("\x1A\0", 2)) {
  std::string s;
  for (const Member& m : members) s += ArcMember(m);
  return s + tail;
}

TEST(ArcReader, RealArchivesListAsArcListsThem) {
  // Sizes, dates and CRCs as "arc v" and "nomarch -lv" list them:
  // hash.txt 272/230 1989-12-31 23:59:58 4e87, rep.txt 1900/417 (416
  // squashed) 2001-01-02 03:04:06 45bf, short.txt 3/3 1995-03-07 13:05:08 8b2f.
  struct Case {
    std::string file, archiver, repPacked;
  } cases[] = {{"plain.arc", "ARC v5.0", "000001a1"}, {"squash.arc", "PKARC", "000001a0"}};
  for (const Case& c : cases) {
    arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("pc/arc/" + c.file), "-mx"});
    EXPECT_NE(r.out.find("(" + c.archiver + " Archive)"), std::string::npos) << r.out;
    std::string expected = arvtest::Crlf(
        "00000110 000000e6 0020 139fbf7d 00004e87 \\hash.txt\n"
        "0000076c " + c.repPacked + " 0020 2a221883 000045bf \\rep.txt\n"
        "00000003 00000003 0020 1e6768a4 00008b2f \\short.txt\n");
    EXPECT_NE(r.out.find(expected), std::string::npos) << c.file << "\n" << r.out;
  }
  arvtest::RunResult list = arvtest::RunArv({arvtest::FixturePath("pc/arc/plain.arc")});
  EXPECT_NE(list.out.find("      1900         417  0.219  01-02-2001 03:04:06a  rep.txt\r\n"), std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("       272         230  0.846  12-31-1989 11:59:58p  hash.txt\r\n"), std::string::npos);
  EXPECT_EQ(list.out.find("damaged"), std::string::npos);
}

TEST(ArcReader, HighestMethodNamesTheArchiver) {
  struct Case {
    std::vector<unsigned> methods;
    std::string archiver;
    unsigned code;
  } cases[] = {
      {{}, "ARC v3.1", 19},          {{1}, "ARC v1.0", 19},     {{2, 3, 4}, "ARC v3.1", 19},
      {{5}, "ARC v4.0", 19},         {{6, 2}, "ARC v4.1", 19},  {{7}, "ARC v4.6", 19},
      {{2, 8}, "ARC v5.0", 19},      {{9, 9}, "PKARC", 19},     {{10}, "PAK", 40},
      {{8, 11, 9}, "PAK", 40},       {{19}, "PAK", 40},         {{20}, "ARC v7.0", 19},
      {{2, 30}, "ARC v7.0", 19},
  };
  for (const Case& c : cases) {
    std::vector<Member> ms;
    for (unsigned m : c.methods) ms.push_back(Member{m, std::string(1, static_cast<char>('A' + ms.size())), 40, 40, 0, 0});
    // An empty archive is padded past the 32 bytes identification needs.
    std::string tail = Bytes().u8(0x1A).u8(0).zeros(ms.empty() ? 40 : 0);
    arv::Archive& cat = ReadBytes(MakeArc(ms, tail));
    EXPECT_EQ(cat.archiverName, c.archiver) << c.methods.size();
    EXPECT_EQ(cat.resultCode, c.code) << c.archiver;
    EXPECT_EQ(cat.count, c.methods.size());
    EXPECT_FALSE(cat.IsDamaged());
  }
}

TEST(ArcReader, MemberFields) {
  Member a{8, "README.DOC", 1000, 250, DosTime(1995, 3, 7, 13, 5, 8), 0x1A2B};
  Member old{1, "OLD.TXT", 999, 33, DosTime(1986, 1, 2, 3, 4, 6), 0xBEEF};  // 25-byte header
  Member undated{2, "NODATE", 5, 5, 0, 0};
  Member full{2, "ABCDEFGH.TXTZ", 1, 1, 0, 0};  // 13 bytes, no NUL in the field
  arv::Archive& cat = ReadBytes(MakeArc({a, old, undated, full}));
  ASSERT_EQ(cat.count, 4);
  EXPECT_FALSE(cat.IsDamaged());
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "\\");
  EXPECT_EQ(e.name, "README.DOC");
  EXPECT_EQ(e.origSize, 1000);
  EXPECT_EQ(e.packedSize, 250);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), DosTime(1995, 3, 7, 13, 5, 8));
  EXPECT_EQ(e.crc, 0x1A2B);
  EXPECT_EQ(e.attr, arv::atArchive);
  EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
  // Method 1: the original size is the compressed size.
  EXPECT_EQ(cat.Entry(2).name, "OLD.TXT");
  EXPECT_EQ(cat.Entry(2).origSize, 33);
  EXPECT_EQ(cat.Entry(2).packedSize, 33);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), DosTime(1986, 1, 2, 3, 4, 6));
  EXPECT_EQ(cat.Entry(3).time, -1);
  EXPECT_EQ(cat.Entry(4).name, "ABCDEFGH.TXTZ");
  EXPECT_FALSE(cat.status.Has(arv::Status::kCrc32));
}

TEST(ArcReader, EndOfFileCases) {
  Member first{2, "FIRST", 40, 40, 0, 0};
  // The last member's data runs to the end of the file: no end marker, no damage.
  arv::Archive& c1 = ReadBytes(MakeArc({first, Member{2, "LAST", 3, 3, 0, 0}}, ""));
  EXPECT_EQ(c1.count, 2);
  EXPECT_FALSE(c1.IsDamaged());
  // An old member with one byte of data before the end marker leaves fewer
  // than 29 bytes after its header; its 25-byte header is still whole.
  arv::Archive& c2 = ReadBytes(MakeArc({first, Member{1, "TINY", 1, 1, 0, 0}}));
  ASSERT_EQ(c2.count, 2);
  EXPECT_EQ(c2.Entry(2).name, "TINY");
  EXPECT_FALSE(c2.IsDamaged());
  // A cut header at the very end is no damage either.
  arv::Archive& c3 = ReadBytes(MakeArc({first}, "\x1A\x08SHORT"));
  EXPECT_EQ(c3.count, 1);
  EXPECT_FALSE(c3.IsDamaged());
}

TEST(ArcReader, Damage) {
  Member ok{8, "OK", 40, 40, 0, 0};
  // No marker where the next header belongs: damaged, the first entry stays.
  arv::Archive& c1 = ReadBytes(MakeArc({ok}, std::string(40, 'z')));
  EXPECT_TRUE(c1.IsDamaged());
  EXPECT_EQ(c1.count, 1);
  // A compressed size beyond the file: not added, damaged, and the walk
  // goes past the end.
  std::string s = ArcMember(Member{2, "BIG", 10, 0, 0, 0});
  s.replace(15, 4, Bytes().u32(0x7FFFFFF0).str());
  arv::Archive& c2 = ReadBytes(MakeArc({ok}, s + MakeArc({ok})));
  EXPECT_TRUE(c2.IsDamaged());
  EXPECT_EQ(c2.count, 1);
  EXPECT_EQ(c2.archiverName, "ARC v5.0");
}

TEST(ArcReader, SizesThatLeadBackEndTheWalk) {
  // Compressed sizes read as negative numbers: back to the same header,
  // before it, or before the start of the file. Each must end the walk.
  const std::uint32_t sizes[] = {0xFFFFFFE3 /* -29: this header again */, 0xFFFFFFC6 /* -58: the one before */,
                                 0xFFFFFFF6 /* -10: inside this header */, 0x80000000};
  for (std::uint32_t size : sizes) {
    std::string bad = ArcMember(Member{2, "BAD", 0, 0, 0, 0});
    bad.replace(15, 4, Bytes().u32(size).str());
    arv::Archive& cat = ReadBytes(MakeArc({Member{2, "A", 29, 29, 0, 0}}, bad + MakeArc({Member{2, "B", 1, 1, 0, 0}})));
    EXPECT_TRUE(cat.IsDamaged()) << size;
    ASSERT_GE(cat.count, 1) << size;
    EXPECT_EQ(cat.Entry(1).name, "A");
  }
}

TEST(ArcReader, CommentAfterTheEndMarker) {
  std::string text = "This archive comment runs to forty chars";
  ASSERT_EQ(text.size(), 40u);
  std::string arc = MakeArc({Member{2, "A", 3, 3, 0, 0}}, std::string("\x1A\0", 2) + text);
  std::string shown = arvtest::ListBytes(arc, {"-vc"});
  EXPECT_NE(shown.find(text.substr(0, 32)), std::string::npos) << shown;
  EXPECT_EQ(shown.find(text.substr(0, 33)), std::string::npos);
  EXPECT_EQ(arvtest::ListBytes(arc).find("This archive"), std::string::npos);
  arv::Archive& cat = ReadBytes(arc, {"-vc"});
  EXPECT_EQ(cat.count, 1);
  EXPECT_FALSE(cat.IsDamaged());
}

}  // namespace
