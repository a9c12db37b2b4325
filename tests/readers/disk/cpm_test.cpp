#include <gtest/gtest.h>

#include <random>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

struct Listed {
  std::string name;  // path and name
  std::int64_t size;
};

std::vector<Listed> Members(const arv::Archive& cat) {
  std::vector<Listed> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back({cat.Entry(i).path + cat.Entry(i).name, cat.Entry(i).origSize});
  return v;
}

bool operator==(const Listed& a, const Listed& b) { return a.name == b.name && a.size == b.size; }
void PrintTo(const Listed& l, std::ostream* os) { *os << l.name << " " << l.size; }

// A directory entry: user, the 11 name bytes, extent (low and high),
// last-record byte count, record count and 8-bit block numbers.
std::string Entry(int user, const std::string& name11, int extent, int records, std::vector<int> blocks,
                  int lastBytes = 0) {
  Bytes b;
  b.u8(user).str(name11).u8(extent % 32).u8(lastBytes).u8(extent / 32).u8(records);
  for (std::size_t i = 0; i < 16; ++i) b.u8(i < blocks.size() ? blocks[i] : 0);
  return b.str();
}

// A raw 180 KB image (the Amstrad formats' size) with the given directory
// entries from dirAt: offset 0 is the CPC data format's directory, 4608
// the PCW's, 9216 the CPC system format's. The rest of the directory is
// empty (0xE5); the other sectors are unused (0xE5) or hold data (zeros),
// which no format's directory can be.
std::string Image(const std::vector<std::string>& entries, std::size_t dirAt = 0, char fill = '\xE5') {
  std::string image(184320, fill);
  image.replace(dirAt, 2048, std::string(2048, '\xE5'));
  for (std::size_t i = 0; i < entries.size(); ++i) image.replace(dirAt + 32 * i, 32, entries[i]);
  return image;
}

// The fixtures as `cpmls -l` lists them (cpmtools made them): every file
// once, users as directories, sizes to the byte from the last-record
// counts cpmcp keeps.
TEST(CpmDiskReader, FixturesAsCpmlsListsThem) {
  const std::vector<Listed> three = {{"0\\README.TXT", 16}, {"0\\LONG.TXT", 38893}, {"0\\MAIN.C", 29}};
  struct Case {
    const char* file;
    const char* archiver;
    std::vector<Listed> members;
  } cases[] = {
      {"disk/cpm/ibm3740.img", "CP/M ibm-3740 Disk Image",
       {{"0\\README.TXT", 16},
        {"0\\MANUAL.TXT", 13893},
        {"0\\LONG.TXT", 38893},
        {"0\\EMPTY.DAT", 0},
        {"5\\MAIN.C", 29},
        {"5\\FULL.REC", 640}}},
      {"disk/cpm/kpii.img", "CP/M kpii Disk Image", three},
      {"disk/cpm/kpiv.img", "CP/M kpiv Disk Image", three},
      {"disk/cpm/osborne1.img", "CP/M osborne1 Disk Image", three},
      {"disk/cpm/osb1sssd.img", "CP/M osb1sssd Disk Image", three},
      {"disk/cpm/pcw.img", "CP/M pcw Disk Image", {{"0\\README.TXT", 16}, {"0\\MANUAL.TXT", 13893}, {"1\\MAIN.C", 29}}},
      {"disk/cpm/cpcdata.dsk", "CP/M cpcdata DSK Image", {{"0\\README.TXT", 16}, {"0\\LONG.TXT", 38893}}},
      {"disk/cpm/cpcsys.dsk", "CP/M cpcsys Extended DSK Image", {{"0\\README.TXT", 16}, {"0\\MAIN.C", 29}}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kCpmDisk) << c.file;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, 89) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(Members(cat), c.members) << c.file;
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      EXPECT_EQ(cat.Entry(i).hostOs, arv::HostOs::kCpm);
      EXPECT_EQ(cat.Entry(i).packedSize, cat.Entry(i).origSize);
      EXPECT_EQ(cat.Entry(i).crc, -1);
      if (std::string(c.file) != "disk/cpm/pcw.img") {
        EXPECT_EQ(cat.Entry(i).time, -1) << c.file;
      }
    }
  }
  // cpmchattr made MANUAL.TXT read-only and MAIN.C a system file.
  arv::Archive& ibm = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("disk/cpm/ibm3740.img")));
  EXPECT_EQ(ibm.Entry(1).attr, 0);
  EXPECT_EQ(ibm.Entry(2).attr, arv::atReadOnly);
  EXPECT_EQ(ibm.Entry(5).attr, arv::atSystem);
  // CP/M 3 date stamps (update times, to the minute) and the disk label.
  const std::string pcw = arvtest::ReadFile(arvtest::FixturePath("disk/cpm/pcw.img"));
  arv::Archive& stamped = ReadBytes(pcw, {"-z0"});
  EXPECT_EQ(static_cast<std::uint32_t>(stamped.Entry(1).time), arvtest::DosTime(2024, 5, 17, 14, 30, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(stamped.Entry(3).time), arvtest::DosTime(2024, 5, 18, 9, 5, 0));
  EXPECT_NE(arvtest::ListBytes(pcw, {"-vc"}).find("PROJECT\r\n"), std::string::npos);
  EXPECT_EQ(arvtest::ListBytes(pcw).find("PROJECT\r\n"), std::string::npos);
}

TEST(CpmDiskReader, FilesFromTheirExtents) {
  const std::string image = Image({
      // The second extent of BIG.DAT stands before its first; its size is
      // 16 KB and 3 records less 128 - 40 bytes.
      Entry(0, "BIG     DAT", 1, 3, {20}, 40),
      Entry(0, "BIG     DAT", 0, 128, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}),
      // A deleted file keeps its name and blocks behind 0xE5.
      "\xE5" + Entry(0, "GONE    TXT", 0, 1, {21}).substr(1),
      // Attribute bits in the name and type letters: f1' and t3' are no
      // part of the name; t1' read-only, t2' system.
      Entry(3, "\xD2" "EAD    \xCD\xC5\xC5", 0, 0, {}),
      // A path separator in a name is no directory.
      Entry(15, "A/B\\C   TXT", 0, 1, {22}),
      // The same name under another user is another file.
      Entry(4, "BIG     DAT", 0, 2, {23}),
  });
  arv::Archive& cat = ReadBytes(image);
  EXPECT_EQ(cat.formatId, arv::FormatId::kCpmDisk);
  EXPECT_EQ(cat.archiverName, "CP/M cpcdata Disk Image");
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(Members(cat), (std::vector<Listed>{{"0\\BIG.DAT", 16384 + 3 * 128 - 88},
                                               {"3\\READ.MEE", 0},
                                               {"15\\A_B_C.TXT", 128},
                                               {"4\\BIG.DAT", 256}}));
  EXPECT_EQ(cat.Entry(2).attr, arv::atReadOnly | arv::atSystem);
}

// Entries no CP/M system writes: an image holding one is no CP/M disk.
TEST(CpmDiskReader, ImplausibleDirectoriesAreNoDisk) {
  const std::string good = Entry(0, "GOOD    COM", 0, 8, {4});
  struct Case {
    const char* what;
    std::vector<std::string> entries;
  } cases[] = {
      {"user 16", {good, Entry(16, "FILE    COM", 0, 1, {5})}},
      {"a control byte in the name", {good, Entry(0, "FI\x01" "E    COM", 0, 1, {5})}},
      {"a name starting blank", {good, Entry(0, " FILE   COM", 0, 1, {5})}},
      {"extent 32 in the low byte", {good, Entry(0, "FILE    COM", 0, 1, {5}).replace(12, 1, "\x20")}},
      {"an extent beyond the disk", {good, Entry(0, "FILE    COM", 11 * 32, 1, {5})}},
      {"129 records", {good, Entry(0, "FILE    COM", 0, 129, {5})}},
      {"a last record of 129 bytes", {good, Entry(0, "FILE    COM", 0, 1, {5}, 129)}},
      {"a block beyond the disk", {good, Entry(0, "FILE    COM", 0, 1, {180})}},
      {"a block of the directory", {good, Entry(0, "FILE    COM", 0, 1, {1})}},
      {"an extent twice", {good, Entry(0, "GOOD    COM", 0, 8, {5})}},
      {"no first extent", {Entry(0, "FILE    COM", 1, 1, {5})}},
      {"a gap between extents", {Entry(0, "FILE    COM", 0, 128, {5}), Entry(0, "FILE    COM", 2, 1, {6})}},
      {"date stamps out of place", {good, std::string(1, '\x21') + std::string(31, '\0')}},
      {"two labels", {Entry(0x20, "ONE        ", 0, 0, {}), Entry(0x20, "TWO        ", 0, 0, {}), good}},
  };
  ASSERT_EQ(ReadBytes(Image({good}, 0, '\0')).formatId, arv::FormatId::kCpmDisk);
  for (const Case& c : cases)
    EXPECT_NE(ReadBytes(Image(c.entries, 0, '\0')).formatId, arv::FormatId::kCpmDisk) << c.what;
}

// Files of the formats' sizes that hold anything but a directory where
// it belongs.
TEST(CpmDiskReader, PlainFilesOfTheSizesAreNoDisk) {
  std::mt19937 rng(65);
  for (std::size_t size : {102400u, 184320u, 204800u, 256256u, 409600u}) {
    std::string random(size, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    EXPECT_NE(ReadBytes(random).formatId, arv::FormatId::kCpmDisk) << size;
    EXPECT_NE(ReadBytes(std::string(size, '\0')).formatId, arv::FormatId::kCpmDisk) << size;
    std::string text;
    while (text.size() < size) text += "\tLine " + std::to_string(text.size()) + " of a text file\r\n";
    text.resize(size);
    EXPECT_EQ(ReadBytes(text).formatId, arv::FormatId::kAsciiText) << size;
  }
  // Cut or grown by a byte, an image is none of the sizes.
  const std::string image = arvtest::ReadFile(arvtest::FixturePath("disk/cpm/pcw.img"));
  EXPECT_NE(ReadBytes(image.substr(0, image.size() - 1)).formatId, arv::FormatId::kCpmDisk);
  EXPECT_NE(ReadBytes(image + '\xE5').formatId, arv::FormatId::kCpmDisk);
}

// The three Amstrad formats share a size: the one whose directory holds
// files wins, as 0xE5 (unused sectors) reads as an empty directory in
// any format.
TEST(CpmDiskReader, TheFormatWhoseDirectoryHoldsFiles) {
  const std::string file = Entry(0, "FILE    TXT", 0, 1, {2});
  EXPECT_EQ(ReadBytes(Image({file}, 9216)).archiverName, "CP/M cpcsys Disk Image");
  EXPECT_EQ(ReadBytes(Image({file}, 4608)).archiverName, "CP/M pcw Disk Image");
  EXPECT_EQ(ReadBytes(Image({file}, 0)).archiverName, "CP/M cpcdata Disk Image");
  // A formatted disk: no files, in the first format of its size.
  arv::Archive& blank = ReadBytes(Image({}));
  EXPECT_EQ(blank.formatId, arv::FormatId::kCpmDisk);
  EXPECT_EQ(blank.archiverName, "CP/M pcw Disk Image");
  EXPECT_EQ(blank.count, 0);
  EXPECT_FALSE(blank.IsDamaged());
}

TEST(CpmDiskReader, DateStamps) {
  // Update stamp, else create stamp; a stamp that is no time is none.
  auto stamp = [](int day, int hour, int minute) { return Bytes().u16(day).u8(hour).u8(minute).str(); };
  const std::string stamps = Bytes()
                                 .u8(0x21)
                                 .str(stamp(16940, 0x12, 0x34) + stamp(16941, 0x08, 0x15) + std::string(2, '\0'))
                                 .str(stamp(16940, 0x23, 0x59) + std::string(4, '\0') + std::string(2, '\0'))
                                 .str(stamp(16940, 0x24, 0x00) + stamp(0, 0, 0) + std::string(2, '\0'))
                                 .u8(0)
                                 .str();
  const std::string image =
      Image({Entry(0, "A          ", 0, 1, {2}), Entry(0, "B          ", 0, 1, {3}), Entry(0, "C          ", 0, 1, {4}), stamps});
  arv::Archive& cat = ReadBytes(image);
  ASSERT_EQ(cat.count, 3);
  // Day 16941 counted from 1 January 1978 is 19 May 2024.
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(2024, 5, 19, 8, 15, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), arvtest::DosTime(2024, 5, 18, 23, 59, 0));
  EXPECT_EQ(cat.Entry(3).time, -1);
}

// A DSK container: the disk block (signature, tracks, sides, a track size
// or a table of them), then tracks of a Track-Info block and the sectors
// in the order the block lists them.
struct Dsk {
  bool extended = false;
  int tracks = 40, sides = 1;
  int firstId = 0xC1;
  std::vector<int> order = {0, 5, 1, 6, 2, 7, 3, 8, 4};  // interleaved as the CPC formats them
  std::string directory;                                 // written to track `dirTrack`'s first sectors
  int dirTrack = 0;
  int unformatted = -1;  // a track left out of an extended table

  std::string Make() const {
    std::string h = extended ? std::string("EXTENDED CPC DSK File\r\nDisk-Info\r\n") : std::string("MV - CPCEMU Disk-File\r\nDisk-Info\r\n");
    h.resize(0x30, '\0');
    h += static_cast<char>(tracks);
    h += static_cast<char>(sides);
    const int trackSize = 256 + 9 * 512;
    h += static_cast<char>(extended ? 0 : trackSize & 0xFF);
    h += static_cast<char>(extended ? 0 : trackSize >> 8);
    for (int t = 0; extended && t < tracks; ++t) h += static_cast<char>(t == unformatted ? 0 : trackSize >> 8);
    h.resize(256, '\0');
    for (int t = 0; t < tracks; ++t) {
      if (t == unformatted) continue;
      std::string th = "Track-Info\r\n";
      th.resize(0x10, '\0');
      th += static_cast<char>(t);
      th += std::string("\0\0\0\x02\x09\x52\xE5", 7);
      std::string data;
      for (int k : order) {
        th += Bytes().u8(t).u8(0).u8(firstId + k).u8(2).u8(0).u8(0).u16(extended ? 512 : 0).str();
        std::string sector(512, '\xE5');
        if (t == dirTrack && directory.size() > static_cast<std::size_t>(k) * 512)
          sector = (directory.substr(static_cast<std::size_t>(k) * 512) + std::string(512, '\xE5')).substr(0, 512);
        data += sector;
      }
      th.resize(256, '\0');
      h += th + data;
    }
    return h;
  }
};

TEST(CpmDiskReader, DskContainers) {
  // A full directory: its four sectors found by their numbers on a track
  // that stores them interleaved (the third and fourth after the
  // sixth and seventh).
  std::string dir;
  for (int i = 0; i < 64; ++i) dir += Entry(0, "FILE" + std::to_string(10 + i) + "  TXT", 0, 1, {2 + i});
  struct Case {
    bool extended;
    int firstId, dirTrack;
    const char* archiver;
  } cases[] = {
      {false, 0xC1, 0, "CP/M cpcdata DSK Image"},
      {true, 0xC1, 0, "CP/M cpcdata Extended DSK Image"},
      {true, 0x41, 2, "CP/M cpcsys Extended DSK Image"},
      {false, 0x01, 1, "CP/M pcw DSK Image"},
  };
  for (const Case& c : cases) {
    Dsk d;
    d.extended = c.extended;
    d.firstId = c.firstId;
    d.dirTrack = c.dirTrack;
    d.directory = dir;
    arv::Archive& cat = ReadBytes(d.Make());
    EXPECT_EQ(cat.formatId, arv::FormatId::kCpmDisk) << c.archiver;
    EXPECT_EQ(cat.archiverName, c.archiver);
    EXPECT_FALSE(cat.IsDamaged()) << c.archiver;
    ASSERT_EQ(cat.count, 64) << c.archiver;
    EXPECT_EQ(cat.Entry(64).name, "FILE73.TXT");
  }

  Dsk d;
  d.directory = dir;
  const std::string whole = d.Make();
  // Cut after the directory's track: listed, and the file ends inside the
  // image. Cut inside the directory: no disk.
  arv::Archive& cut = ReadBytes(whole.substr(0, 20000));
  EXPECT_EQ(cut.formatId, arv::FormatId::kCpmDisk);
  EXPECT_EQ(cut.count, 64);
  EXPECT_EQ(cut.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_EQ(cut.damage.offset, 20000);
  EXPECT_NE(ReadBytes(whole.substr(0, 256 + 256 + 1000)).formatId, arv::FormatId::kCpmDisk);

  // Containers of no format here: another first sector number, two sides,
  // the directory's track not formatted, a sector the track does not list.
  Dsk other = d;
  other.firstId = 0x11;
  Dsk twoSided = d;
  twoSided.sides = 2;
  Dsk hole = d;
  hole.extended = true;
  hole.unformatted = 0;
  Dsk missing = d;
  missing.order = {0, 1, 2, 4, 5, 6, 7, 8};
  for (const Dsk* bad : {&other, &twoSided, &hole, &missing})
    EXPECT_NE(ReadBytes(bad->Make()).formatId, arv::FormatId::kCpmDisk) << bad->firstId << " " << bad->sides;
}

}  // namespace
