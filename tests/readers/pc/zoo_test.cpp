#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

constexpr std::uint32_t kTag = 0xFDC4A7DC;

struct Member {
  Member(std::string s = "", std::uint32_t o = 0, std::uint32_t p = 0, std::uint32_t t = 0, std::uint16_t c = 0,
         std::string ln = "", std::string dn = "")
      : shortName(std::move(s)), orig(o), packed(p), time(t), crc(c), longName(std::move(ln)), dirName(std::move(dn)) {}
  std::string shortName;
  std::uint32_t orig, packed;
  std::uint32_t time;  // DOS packed, date in the high word
  std::uint16_t crc;
  std::string longName, dirName;  // empty: not stored
  bool varPart = true;
};

struct Zoo {
  std::string bytes;
  std::vector<std::uint32_t> entries;  // offsets of the entries, the terminator last
};

// A ZOO archive as zoo 2.1 lays it out: the archive header, each entry
// followed by its data, a terminator whose next offset is 0, then the
// comment. Offsets are those of the archive proper, so a stub can be put in
// front unchanged.
Zoo MakeZoo(const std::vector<Member>& members, unsigned major = 2, unsigned minor = 1,
            const std::string& comment = "") {
  auto entry = [](const Member& m, std::uint32_t next, std::uint32_t dataPos) {
    Bytes var;
    if (m.varPart) {
      std::string ln = m.longName.empty() ? "" : m.longName + '\0';
      std::string dn = m.dirName.empty() ? "" : m.dirName + '\0';
      var.u8(static_cast<unsigned>(ln.size())).u8(static_cast<unsigned>(dn.size())).str(ln).str(dn)
          .u16(0).u8(0xA4).u8(0x01).u8(0x40).u8(0).u16(0);  // system, attributes, version
    }
    std::string shortName = m.shortName;
    shortName.resize(13, '\0');
    Bytes e;
    e.u32(kTag).u8(2).u8(0).u32(next).u32(dataPos).u16(m.time >> 16).u16(m.time & 0xFFFF).u16(m.crc)
        .u32(m.orig).u32(m.packed).u8(1).u8(0).u8(0).u8(0).u32(0).u16(0).str(shortName)
        .u16(static_cast<unsigned>(var.size())).u8(127).u16(0).str(var.str());
    return e.str();
  };
  Zoo z;
  std::string body;
  std::uint32_t pos = 42;
  for (const Member& m : members) {
    std::uint32_t len = static_cast<std::uint32_t>(entry(m, 0, 0).size());
    std::uint32_t next = pos + len + m.packed;
    z.entries.push_back(pos);
    body += entry(m, next, pos + len) + std::string(m.packed, 'd');
    pos = next;
  }
  z.entries.push_back(pos);
  Member terminator;
  terminator.varPart = false;
  body += entry(terminator, 0, 0);
  std::uint32_t commentPos = comment.empty() ? 0 : pos + 56;
  Bytes h;
  h.str("ZOO 2.10 Archive.\x1a").zeros(2).u32(kTag).u32(42).u32(static_cast<std::uint32_t>(-42)).u8(major)
      .u8(minor).u8(1).u32(commentPos).u16(static_cast<unsigned>(comment.size())).u8(0);
  z.bytes = h.str() + body + comment;
  return z;
}

void SetNext(Zoo& z, std::size_t entry, std::uint32_t next) {
  std::string v = Bytes().u32(next);
  z.bytes.replace(z.entries[entry] + 6, 4, v);
}

// The fixture, written by make.py as zoo 2.1 lays out an archive. Names,
// sizes, dates and CRCs are those lsar lists for it; arv leaves out the
// empty member, turns the blank of "my file.c" into "_" and lists the
// member marked deleted like any other.
TEST(ZooReader, FixtureListing) {
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("pc/zoo/basic.zoo"), "-mx"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\xFE Examined BASIC.ZOO (Zoo v2.1 Archive)\r\n"
                       "00000078 00000078 00ff 1aee53cb 00006eb9 \\readme.txt\r\n"
                       "00000200 00000200 00ff 1f9fbf7d 00004631 docs\\notes\\a_rather_long_name.text\r\n"
                       "0000001d 0000001d 00ff 205d40a2 000049eb src\\my_file.c\r\n"
                       "0000001e 0000001e 00ff 18c16000 00009244 \\old.txt\r\n"
                       "0000000b 0000000b 00ff 166f8daf 00007ccb \\short.bat\r\n\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("damaged"), std::string::npos);

  // The comment after the terminator, only with -vc.
  std::string zoo = arvtest::ReadFile(arvtest::FixturePath("pc/zoo/basic.zoo"));
  EXPECT_EQ(arvtest::ListBytes(zoo).find("Test archive"), std::string::npos);
  EXPECT_NE(arvtest::ListBytes(zoo, {"-vc"}).find("\r\nTest archive\r\nmade for the ZOO reader\r\n"), std::string::npos);
}

TEST(ZooReader, EntryFields) {
  const std::uint32_t t = arvtest::DosTime(1994, 10, 3, 14, 20, 6);
  Member plain{"PLAIN.TXT", 300, 120, t, 0xBEEF};
  plain.varPart = false;
  Member longDir{"LONGNA~1.TXT", 10, 10, t, 1, "long name.text", "usr/src"};
  Member longOnly{"LONGER.C", 5, 4, t, 2, "longer_name.c"};
  Member dirOnly{"IN.DIR", 7, 7, t, 3, "", "sub"};
  Member noNames{"NONAMES.DAT", 8, 8, t, 4};  // a variable part without names
  Member empty{"EMPTY", 0, 0, t, 0, "empty_member"};
  Member noData{"NODATA", 9, 0, t, 0};  // an original size without stored data
  Zoo z = MakeZoo({plain, longDir, longOnly, dirOnly, noNames, empty, noData});
  arv::Archive& cat = ReadBytes(z.bytes);
  EXPECT_EQ(cat.formatId, arv::FormatId::kZoo);
  EXPECT_EQ(cat.archiverName, "Zoo v2.1");
  EXPECT_EQ(cat.resultCode, 51);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 5);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "\\");
  EXPECT_EQ(e.name, "PLAIN.TXT");
  EXPECT_EQ(e.origSize, 300);
  EXPECT_EQ(e.packedSize, 120);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(e.crc, 0xBEEF);
  EXPECT_EQ(e.attr, arv::atNone);
  EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
  EXPECT_EQ(cat.Entry(2).path, "usr\\src\\");
  EXPECT_EQ(cat.Entry(2).name, "long_name.text");
  EXPECT_EQ(cat.Entry(3).path, "\\");
  EXPECT_EQ(cat.Entry(3).name, "longer_name.c");
  EXPECT_EQ(cat.Entry(4).path, "sub\\");
  EXPECT_EQ(cat.Entry(4).name, "IN.DIR");
  EXPECT_EQ(cat.Entry(5).name, "NONAMES.DAT");
}

TEST(ZooReader, ArchiverVersion) {
  struct Case {
    unsigned major, minor;
    const char* name;
  } cases[] = {{2, 1, "Zoo v2.1"}, {1, 0, "Zoo v1.0"}, {2, 10, "Zoo v2.10"}};
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(MakeZoo({Member{"A", 1, 1}}, c.major, c.minor).bytes);
    EXPECT_EQ(cat.archiverName, c.name);
    EXPECT_EQ(cat.count, 1);
  }
}

TEST(ZooReader, SelfExtractingOffsetsCountFromTheArchive) {
  Bytes exe;
  exe.str("MZ").u16(200).u16(2).zeros(512 + 200 - 6);  // an image of 712 bytes
  Zoo z = MakeZoo({Member{"ONE.TXT", 3, 3}, Member{"TWO.TXT", 4, 4}});
  arv::Archive& cat = ReadBytes(exe.str() + z.bytes);
  EXPECT_EQ(cat.formatId, arv::FormatId::kZoo);
  EXPECT_EQ(cat.dataOffset, 712);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, "TWO.TXT");
  EXPECT_NE(arvtest::ListBytes(exe.str() + z.bytes).find("(Self-Extracting Zoo v2.1 Archive)"), std::string::npos);
}

// A chain that does not lead forward stops; it is damage only when an
// entry waits where it leads, as the loop would read it again and again.
TEST(ZooReader, ChainThatDoesNotLeadForward) {
  constexpr std::int64_t kSelf = -1, kFirst = -2;
  struct Case {
    const char* what;
    std::size_t entry;  // whose next offset is changed; 3 is the terminator
    std::int64_t next;
    bool damaged;
    int count;
  } cases[] = {
      {"terminator back to the first entry", 3, kFirst, true, 3},
      {"member back to the first entry", 1, kFirst, true, 2},
      {"member to itself", 1, kSelf, true, 2},
      {"first member to itself", 0, kSelf, true, 1},
      {"member back into the archive header", 1, 10, false, 2},
      {"member back into the middle of the first entry", 1, 70, false, 2},
      {"member beyond the end", 0, 0x7FFFFFFF, false, 1},
      {"member at a negative offset", 0, 0x80000000, false, 1},
  };
  for (const Case& c : cases) {
    Zoo z = MakeZoo({Member{"A", 20, 20}, Member{"B", 30, 30}, Member{"C", 40, 40}});
    ASSERT_EQ(z.entries.size(), 4u);
    std::uint32_t next = c.next == kSelf    ? z.entries[c.entry]
                         : c.next == kFirst ? z.entries[0]
                                            : static_cast<std::uint32_t>(c.next);
    SetNext(z, c.entry, next);
    arv::Archive& cat = ReadBytes(z.bytes);
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

TEST(ZooReader, ChainSurvivesSelfExtractingBackLinks) {
  // With a stub in front, a next offset of 0 leads to the archive header,
  // not to the start of the file, and ends the chain without damage; one
  // that leads back to the first entry is damage.
  Bytes exe;
  exe.str("MZ").u16(100).u16(1).zeros(100 - 6);
  Zoo z = MakeZoo({Member{"A", 5, 5}});
  EXPECT_FALSE(ReadBytes(exe.str() + z.bytes).IsDamaged());
  SetNext(z, 1, z.entries[0]);
  arv::Archive& cat = ReadBytes(exe.str() + z.bytes);
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 1);
}

TEST(ZooReader, RejectedEntryEndsTheChain) {
  Zoo z = MakeZoo({Member{"A", 5, 5}, Member{"B", 5, 5}, Member{"C", 5, 5}});
  // B claims more stored data than the file holds.
  z.bytes.replace(z.entries[1] + 24, 4, Bytes().u32(0x10000).str());
  arv::Archive& cat = ReadBytes(z.bytes);
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "A");
  std::string out = arvtest::ListBytes(z.bytes);
  EXPECT_NE(out.find("This file is either damaged, incompatable, or not an archive."), std::string::npos);
}

TEST(ZooReader, TruncatedArchiveEndsAtTheEndOfTheFile) {
  Zoo z = MakeZoo({Member{"A", 50, 50}, Member{"B", 50, 50}});
  // Cut inside B's data: B is still listed (its size fits the file), the
  // terminator is missing and the chain ends at the end of the file.
  std::string cut = z.bytes.substr(0, z.entries[1] + 80);
  arv::Archive& cat = ReadBytes(cut);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 2);
  // Cut inside B's entry: the tag is there, the rest reads as zeros.
  arv::Archive& cat2 = ReadBytes(z.bytes.substr(0, z.entries[1] + 10));
  EXPECT_EQ(cat2.count, 1);
}

}  // namespace
