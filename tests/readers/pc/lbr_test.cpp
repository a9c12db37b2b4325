#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

struct Slot {
  std::string name;  // 8 bytes, padded with blanks
  std::string ext;   // 3 bytes, padded with blanks
  unsigned sectors = 0;
  std::uint32_t stamp = 0;  // DOS date in the high word, time in the low word
  unsigned status = 0;
};

std::string SlotBytes(const Slot& s, unsigned first) {
  std::string name = s.name, ext = s.ext;
  name.resize(8, ' ');
  ext.resize(3, ' ');
  return Bytes().u8(s.status).str(name).str(ext).u16(first).u16(s.sectors).u16(s.stamp >> 16).u16(s.stamp & 0xFFFF)
      .zeros(12);
}

// A library whose directory takes dirSectors sectors: its own slot, the
// given slots, empty slots up to the directory's end, then the members'
// sectors. Slots beyond the directory may be given too (they must not be
// read as members).
std::string MakeLbr(const std::vector<Slot>& slots, unsigned dirSectors = 1) {
  std::string dir = SlotBytes(Slot{"", "", dirSectors}, 0);
  std::string data;
  unsigned first = dirSectors;
  for (const Slot& s : slots) {
    dir += SlotBytes(s, first);
    if (s.status == 0) {
      data += std::string(s.sectors * 128, 'd');
      first += s.sectors;
    }
  }
  while (dir.size() < dirSectors * 128) dir += SlotBytes(Slot{"", "", 0, 0, 0xFF}, 0);
  return dir + data;
}

TEST(LbrReader, EntryFields) {
  const std::uint32_t t = DosTime(1987, 6, 30, 23, 59, 58);
  arv::Archive& cat = ReadBytes(MakeLbr({{"LIST", "DOC", 3, t}, {"README", "", 1}}));
  EXPECT_EQ(cat.formatId, arv::FormatId::kLbr);
  EXPECT_EQ(cat.archiverName, "Novosielski");
  EXPECT_EQ(cat.resultCode, 36);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "\\");
  EXPECT_EQ(e.name, "LIST.DOC");
  EXPECT_EQ(e.origSize, 384);
  EXPECT_EQ(e.packedSize, 384);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(e.crc, -1);
  EXPECT_EQ(e.attr, 0xFFFF);
  EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
  // Four zero bytes of date and time: no date.
  EXPECT_EQ(cat.Entry(2).name, "README");
  EXPECT_EQ(cat.Entry(2).time, -1);

  std::string out = arvtest::ListBytes(MakeLbr({{"LIST", "DOC", 3, t}}));
  EXPECT_NE(out.find("       384         384  1.000  06-30-1987 11:59:58p  LIST.DOC\r\n"), std::string::npos) << out;
}

TEST(LbrReader, NamesAsStored) {
  struct Case {
    const char* what;
    std::string name, ext, want;
  } cases[] = {
      {"extension of blanks", "README", "", "README"},
      {"name and extension", "LIST", "DOC", "LIST.DOC"},
      {"short extension", "MAIN", "C", "MAIN.C"},
      {"a blank inside stays a blank", "MY FILE", "TXT", "MY FILE.TXT"},
      {"an extension starting with a blank is none", "ODD", " AB", "ODD"},
      {"bit 7 of name and extension bytes kept", "F\xC9LE", "\xC3OM", "F\xC9LE.\xC3OM"},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(MakeLbr({{c.name, c.ext, 1}}));
    ASSERT_EQ(cat.count, 1) << c.what;
    EXPECT_EQ(cat.Entry(1).name, c.want) << c.what;
  }
}

TEST(LbrReader, DirectorySlots) {
  // Deleted (0xFE), empty (0xFF) and any other non-zero status are skipped.
  arv::Archive& cat = ReadBytes(MakeLbr({{"GONE", "TXT", 1, 0, 0xFE}, {"KEPT", "TXT", 1}, {"FREE", "", 1, 0, 0xFF},
                                         {"ODD", "", 1, 0, 0x01}, {"LAST", "", 2}},
                                        2));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "KEPT.TXT");
  EXPECT_EQ(cat.Entry(2).name, "LAST");

  // A directory of one sector holds three member slots: a fourth slot
  // after them is member data, not read.
  std::string one = MakeLbr({{"A", "", 1}, {"B", "", 1}, {"C", "", 1}, {"D", "", 1}});
  arv::Archive& c1 = ReadBytes(one);
  EXPECT_EQ(arvtest::EntryNames(c1), "A B C ");
  EXPECT_FALSE(c1.IsDamaged());

  // A directory length of 0 announces no member slot at all.
  std::string none = MakeLbr({{"A", "", 1}});
  none[14] = 0;
  arv::Archive& c0 = ReadBytes(none);
  EXPECT_EQ(c0.count, 0);
  EXPECT_FALSE(c0.IsDamaged());
}

TEST(LbrReader, LargeMembers) {
  // 600 sectors: 76800 bytes, read as an unsigned sector count.
  arv::Archive& cat = ReadBytes(MakeLbr({{"BIG", "DAT", 600}}));
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).origSize, 76800);
  EXPECT_EQ(cat.Entry(1).packedSize, 76800);
}

TEST(LbrReader, DamagedLibraries) {
  // A member longer than the file is refused; the slots after it are read.
  std::string lbr = MakeLbr({{"A", "", 1}, {"HUGE", "", 1}, {"C", "", 1}});
  lbr[32 * 2 + 14] = '\xFF';
  lbr[32 * 2 + 15] = '\xFF';
  arv::Archive& cat = ReadBytes(lbr);
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(arvtest::EntryNames(cat), "A C ");

  // A directory that runs past the end of the file: the slots that are
  // there are listed, the missing ones end the reading.
  std::string cut = MakeLbr({{"A", "", 0}, {"B", "", 0}, {"C", "", 0}, {"D", "", 0}, {"E", "", 0}}, 2);
  cut.resize(32 * 3 + 20);
  arv::Archive& c2 = ReadBytes(cut);
  EXPECT_TRUE(c2.IsDamaged());
  EXPECT_EQ(arvtest::EntryNames(c2), "A B ");

  // The largest directory the length word can announce ends at the end of
  // a small file, each slot read once.
  std::string claim = MakeLbr({{"A", "", 0}});
  claim[14] = '\xFF';
  claim[15] = '\xFF';
  arv::Archive& c3 = ReadBytes(claim);
  EXPECT_TRUE(c3.IsDamaged());
  EXPECT_EQ(arvtest::EntryNames(c3), "A ");
}

TEST(LbrReader, Fixtures) {
  // basic.lbr (make.py): names and sizes as lsar lists them; lsar reads the
  // date and time words as a CRC and a CP/M day count instead.
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/lbr/basic.lbr")));
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(arvtest::EntryNames(cat), "README LIST.DOC A.C EMPTY.DAT ");
  ASSERT_EQ(cat.count, 4);
  EXPECT_EQ(cat.Entry(2).origSize, 384);
  EXPECT_EQ(cat.Entry(4).origSize, 0);
}

}  // namespace
