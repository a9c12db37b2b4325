#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// Machine information blocks: length byte, type, and the type's bytes.
const std::string kNoInfo(1, '\0');
std::string DosInfo(unsigned attr) { return Bytes().u8(2).u8(1).u8(attr); }
std::string UnixInfo() { return Bytes().u8(7).u8(2).u16(0755).u16(1000).u16(1000); }

struct Member {
  std::string path;  // stored bytes, 0xFF after each level
  std::string name;
  std::uint32_t orig = 0, packed = 0, crc = 0, time = 0;
  std::string info = kNoInfo;
};

std::string Header(const Member& m) {
  return Bytes().u8(0x20).u32(m.packed).u32(m.orig).u32(m.crc).u32(m.time).str(m.path).u8(0).str(m.name).u8(0)
      .str(m.info).fill(m.packed, 'd');
}

// The count bounds the walk: the zeros after the counted members (which
// make a small archive long enough to be identified) are not read.
std::string MakeHa(const std::vector<Member>& members, int count = -1, std::size_t padding = 0) {
  Bytes b;
  b.str("HA").u16(count < 0 ? static_cast<unsigned>(members.size()) : static_cast<unsigned>(count));
  for (const Member& m : members) b.str(Header(m));
  return b.zeros(padding);
}

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("pc/ha/" + name)); }

// basic.ha is written by make.py from the header layout; the values are
// those it stores (UTC times, zone 0).
TEST(HaReader, FixtureMembers) {
  arv::Archive& cat = ReadBytes(Fixture("basic.ha"), {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kHa);
  EXPECT_EQ(cat.archiverName, "HA v0");
  EXPECT_EQ(cat.resultCode, 29);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  ASSERT_EQ(cat.count, 6);
  struct Want {
    const char* path;
    const char* name;
    arv::i32 size;
    std::uint32_t crc;
    unsigned attr;
    arv::HostOs host;
  } want[] = {
      {"\\", "README.TXT", 72, 0x3691C86C, 0x20, arv::HostOs::kDos},
      {"SRC\\", "MAIN.C", 30, 0xB74211A5, 0x21, arv::HostOs::kDos},
      {"SRC\\LIB\\", "UTIL.H", 16, 0x11E88F8D, 0x23, arv::HostOs::kDos},
      {"\\", "run.sh", 22, 0xC60A81C1, 0, arv::HostOs::kUnix},
      {"\\", "EMPTY.DAT", 0, 0, 0, arv::HostOs::kUnknown},
      {"\\", "with_blank.txt", 256, 0x29058C73, 0x20, arv::HostOs::kDos},
  };
  for (arv::u16 i = 1; i <= cat.count; ++i) {
    const arv::CatalogEntry& e = cat.Entry(i);
    const Want& w = want[i - 1];
    EXPECT_EQ(e.path, w.path) << i;
    EXPECT_EQ(e.name, w.name) << i;
    EXPECT_EQ(e.origSize, w.size) << i;
    EXPECT_EQ(e.packedSize, w.size) << i;
    EXPECT_EQ(static_cast<std::uint32_t>(e.crc), w.crc) << i;
    EXPECT_EQ(e.attr, w.attr) << i;
    EXPECT_EQ(e.hostOs, w.host) << i;
  }
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(1995, 6, 14, 21, 5, 30));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(4).time), DosTime(1996, 1, 2, 3, 4, 6));
  // The CRC column has 8 digits.
  std::string out = arvtest::ListBytes(Fixture("basic.ha"), {"-vn+16his"});
  EXPECT_NE(out.find(" 3691C86C\r\n"), std::string::npos) << out;
}

// Each block of machine information is followed at once by the next
// header, whatever the block holds.
TEST(HaReader, MachineInformation) {
  struct Case {
    const char* what;
    std::string info;
    unsigned attr;
    arv::HostOs host;
  } cases[] = {
      {"none", kNoInfo, 0, arv::HostOs::kUnknown},
      {"DOS with its attribute", DosInfo(0x27), 0x27, arv::HostOs::kDos},
      {"DOS with bytes after the attribute", Bytes().u8(5).u8(1).u8(0x21).u8(9).u8(9).u8(9), 0x21, arv::HostOs::kDos},
      {"DOS type byte alone", Bytes().u8(1).u8(1), 0, arv::HostOs::kDos},
      {"Unix with mode, user and group", UnixInfo(), 0, arv::HostOs::kUnix},
      {"Unix type byte alone", Bytes().u8(1).u8(2), 0, arv::HostOs::kUnix},
      {"an unknown machine", Bytes().u8(3).u8(7).u8(0x21).u8(0x21), 0, arv::HostOs::kUnknown},
  };
  for (const Case& c : cases) {
    Member first{"", "FIRST", 5, 5, 0, 0, c.info};
    Member next{"", "NEXT", 3, 3, 0, 0, DosInfo(0x20)};
    arv::Archive& cat = ReadBytes(MakeHa({first, next}));
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    ASSERT_EQ(cat.count, 2) << c.what;
    EXPECT_EQ(cat.Entry(1).attr, c.attr) << c.what;
    EXPECT_EQ(cat.Entry(1).hostOs, c.host) << c.what;
    EXPECT_EQ(cat.Entry(2).name, "NEXT") << c.what;
    EXPECT_EQ(cat.Entry(2).attr, 0x20) << c.what;
  }
}

TEST(HaReader, PathAndNameAreJoinedAsStored) {
  struct Case {
    std::string path, name;
    const char* wantPath;
    const char* wantName;
  } cases[] = {
      {"SRC\xFF", "MAIN.C", "SRC\\", "MAIN.C"},
      {"A\xFF" "B\xFF", "C.TXT", "A\\B\\", "C.TXT"},
      {"", "TOP.TXT", "\\", "TOP.TXT"},
      {"X/", "a b", "X\\", "a_b"},
      // No separator is added between path and name.
      {"PRE", "FIX", "\\", "PREFIX"},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(MakeHa({Member{c.path, c.name, 1, 1}}, -1, 32));
    ASSERT_EQ(cat.count, 1) << c.wantName;
    EXPECT_EQ(cat.Entry(1).path, c.wantPath);
    EXPECT_EQ(cat.Entry(1).name, c.wantName);
  }
  // A long name is kept whole, and the walk finds
  // the machine information and the next header after it.
  Member longName{"DIR\xFF", std::string(400, 'n'), 2, 2, 0, 0, DosInfo(0x21)};
  arv::Archive& cat = ReadBytes(MakeHa({longName, Member{"", "AFTER", 1, 1}}));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).path, "DIR\\");
  EXPECT_EQ(cat.Entry(1).name, std::string(400, 'n'));
  EXPECT_EQ(cat.Entry(1).attr, 0x21);
  EXPECT_EQ(cat.Entry(2).name, "AFTER");
}

TEST(HaReader, CountAndEndOfFile) {
  std::vector<Member> three = {Member{"", "A", 1, 1}, Member{"", "B", 2, 2}, Member{"", "C", 3, 3}};
  struct Case {
    const char* what;
    std::string bytes;
    int count;
    bool damaged;
  } cases[] = {
      {"count as stored", MakeHa(three), 3, false},
      {"smaller count: the later members are not listed", MakeHa(three, 2), 2, false},
      {"larger count: the walk ends at the end of the file", MakeHa(three, 900), 3, false},
      {"no members counted", MakeHa(three, 0) , 0, false},
      // The third header is cut inside its fixed part.
      {"header cut short", MakeHa(three).substr(0, MakeHa({three[0], three[1]}).size() + 10), 2, true},
      // The packed size leads beyond the end, where the walk ends.
      {"a packed size beyond the file is refused",
       MakeHa({Member{"", "A", 1, 1}}, 2) + Bytes().u8(0x20).u32(0x7FFFFFF0).u32(5).u32(0).u32(0).u8(0).str("BIG")
                                                .u8(0).u8(0).zeros(40).str(),
       1, true},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kHa) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
  }
  // A refused member does not stop the walk when more headers follow.
  Member refused{"", "ZERO", 100, 0};
  arv::Archive& cat = ReadBytes(MakeHa({Member{"", "A", 1, 1}, refused, Member{"", "C", 3, 3}}));
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, "C");
}

TEST(HaReader, SelfExtractingArchiveIsReadFromItsStart) {
  Bytes exe;
  exe.str("MZ").u16(44).u16(2).zeros(512 + 44 - 6);  // an image of 556 bytes
  std::string ha = MakeHa({Member{"", "ONE", 3, 3}, Member{"", "TWO", 4, 4}});
  arv::Archive& cat = ReadBytes(exe.str() + ha);
  EXPECT_EQ(cat.formatId, arv::FormatId::kHa);
  EXPECT_EQ(cat.dataOffset, 556);
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, "TWO");
  EXPECT_NE(arvtest::ListBytes(exe.str() + ha).find("(Self-Extracting HA v0 Archive)"), std::string::npos);
}

// "HA" is a weak signature: text that begins with it stays text.
TEST(HaReader, TextBeginningWithHaIsNoArchive) {
  std::string readme = "HAVE YOU READ THE MANUAL?\r\nIt explains everything.\r\n";
  for (int i = 0; i < 10; ++i) readme += "More lines of plain text follow here.\r\n";
  arv::Archive& text = ReadBytes(readme);
  EXPECT_EQ(text.formatId, arv::FormatId::kAsciiText);
  EXPECT_FALSE(text.IsDamaged());
  EXPECT_EQ(text.archiverName, "ASCII Text");
  // Code page text with a byte above 127 is no text file, and no HA
  // archive either.
  arv::Archive& other = ReadBytes("HALLO W\x84RLD, " + std::string(100, 'x'));
  EXPECT_EQ(other.formatId, arv::FormatId::kNone);
  EXPECT_FALSE(other.IsDamaged());
  // A real archive, and one that begins with text-like bytes, are HA.
  EXPECT_EQ(ReadBytes(Fixture("basic.ha")).formatId, arv::FormatId::kHa);
  arv::Archive& texty = ReadBytes(MakeHa({Member{"", "A NAME", 1, 1}}, 0x4148, 32));
  EXPECT_EQ(texty.formatId, arv::FormatId::kHa);
  ASSERT_GE(texty.count, 1);
  EXPECT_EQ(texty.Entry(1).name, "A_NAME");
}

}  // namespace
