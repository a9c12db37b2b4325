#include <gtest/gtest.h>

#include <random>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

struct Listed {
  std::string name;
  std::int64_t size;
};

bool operator==(const Listed& a, const Listed& b) { return a.name == b.name && a.size == b.size; }
void PrintTo(const Listed& l, std::ostream* os) { *os << l.name << " " << l.size; }

std::vector<Listed> Members(const arv::Archive& cat) {
  std::vector<Listed> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back({cat.Entry(i).name, cat.Entry(i).origSize});
  return v;
}

// The 1541's tracks: 21 sectors up to track 17, then 19, 18 and 17.
int SectorsOf(int track) { return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17; }
std::size_t At(int track, int sector) {
  std::size_t n = 0;
  for (int t = 1; t < track; ++t) n += static_cast<std::size_t>(SectorsOf(t));
  return (n + static_cast<std::size_t>(sector)) * 256;
}

// A directory entry: type, name (padded with shifted spaces), blocks.
std::string DirEntry(int type, const std::string& name, int blocks) {
  std::string padded = name + std::string(16 - name.size(), '\xA0');
  return Bytes().u8(0).u8(0).u8(type).u8(17).u8(0).str(padded).zeros(9).u16(blocks).str();
}

// A D64 of 35 (or 40) tracks: the header at 18/0 names the directory
// track and DOS version 'A', with the disk name and id.
struct D64 {
  std::string image;
  explicit D64(int tracks = 35) : image(tracks == 35 ? 174848 : 196608, '\0') {
    const std::size_t h = At(18, 0);
    image[h] = 18;
    image[h + 1] = 1;
    image[h + 2] = 'A';
    image.replace(h + 0x90, 16, std::string("TEST DISK") + std::string(7, '\xA0'));
    image.replace(h + 0xA2, 2, "99");
  }
  // A directory sector with its link and up to eight entries.
  void Sector(int track, int sector, int nextTrack, int nextSector, const std::vector<std::string>& entries) {
    const std::size_t at = At(track, sector);
    for (std::size_t i = 0; i < entries.size(); ++i) image.replace(at + 32 * i, 32, entries[i]);
    image[at] = static_cast<char>(nextTrack);
    image[at + 1] = static_cast<char>(nextSector);
  }
};

// The fixtures as cc1541 lists them (it made them), names in capitals as
// `cc1541 -U 1` shows them.
TEST(C64Reader, FixturesAsCc1541ListsThem) {
  const std::vector<Listed> basic = {{"HELLO.PRG", 254},  {"MANUAL.SEQ", 2794},   {"NOTES_1.USR", 2794},
                                     {"RECORDS.REL", 254}, {"GONE.DEL", 254},      {"LOCKED.PRG", 254},
                                     {"UNCLOSED.PRG", 254}, {"HI_.PRG", 254},      {"NINE.PRG", 254},
                                     {"TEN.PRG", 254}};
  struct Case {
    const char* file;
    const char* archiver;
    std::vector<Listed> members;
    const char* comment;
  } cases[] = {
      {"disk/c64/basic.d64", "C64 D64 Disk Image", basic, "BASIC DISK,01"},
      {"disk/c64/errors.d64", "C64 D64 Disk Image", basic, "BASIC DISK,01"},
      {"disk/c64/forty.d64", "C64 D64 Disk Image", {{"HELLO.PRG", 254}, {"MANUAL.SEQ", 2794}}, "FORTY TRACKS,40"},
      {"disk/c64/disk.d71",
       "C64 D71 Disk Image",
       {{"BIG.PRG", 237 * 254}, {"BIG2.PRG", 237 * 254}, {"HELLO.PRG", 254}},
       "TWO SIDES,71"},
      {"disk/c64/disk.d81", "C64 D81 Disk Image", {{"HELLO.PRG", 254}, {"MANUAL.SEQ", 2794}}, "DRIVE 1581,81"},
      {"disk/c64/tape.t64",
       "C64 T64 Tape Image",
       {{"HELLO.PRG", 100}, {"MUSIC_PLAYER.PRG", 300}, {"DATA.SEQ", 64}},
       "ARV TAPE"},
  };
  for (const Case& c : cases) {
    const std::string bytes = arvtest::ReadFile(arvtest::FixturePath(c.file));
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kC64) << c.file;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, 90) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(Members(cat), c.members) << c.file;
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      EXPECT_EQ(cat.Entry(i).hostOs, arv::HostOs::kUnknown);
      EXPECT_EQ(cat.Entry(i).packedSize, cat.Entry(i).origSize);
      EXPECT_EQ(cat.Entry(i).time, -1);
      EXPECT_EQ(cat.Entry(i).attr, cat.Entry(i).name == "LOCKED.PRG" ? arv::atReadOnly : 0) << cat.Entry(i).name;
    }
    EXPECT_NE(arvtest::ListBytes(bytes, {"-vc"}).find(std::string(c.comment) + "\r\n"), std::string::npos) << c.file;
    EXPECT_EQ(arvtest::ListBytes(bytes).find(c.comment), std::string::npos) << c.file;
  }
}

TEST(C64Reader, DirectoryEntries) {
  D64 d;
  d.Sector(18, 1, 18, 4,
           {DirEntry(0x82, "PROGRAM", 3), DirEntry(0x00, "SCRATCHED", 5), DirEntry(0x80, "DELETED", 0),
            DirEntry(0x01, "UNCLOSED", 1), DirEntry(0xC4, "LOCKED REL", 2), DirEntry(0x85, "PARTITION", 1),
            DirEntry(0x87, "ODD TYPE", 1), std::string(32, '\0')});
  // PETSCII: unshifted and shifted letters, the pound sign, "/", the
  // arrows, a blank, graphics; the name ends at its first shifted space.
  d.Sector(18, 4, 0, 0xFF, {DirEntry(0x82, "\x41\xC2\x62\x5C/\x5E\x5F \xB0\xA0XYZ", 1), DirEntry(0x81, "", 1)});
  arv::Archive& cat = ReadBytes(d.image);
  EXPECT_EQ(cat.formatId, arv::FormatId::kC64);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(Members(cat), (std::vector<Listed>{{"PROGRAM.PRG", 762},
                                               {"DELETED.DEL", 0},
                                               {"UNCLOSED.SEQ", 254},
                                               {"LOCKED_REL.REL", 508},
                                               {"PARTITION.CBM", 254},
                                               {"ODD_TYPE.???", 254},
                                               {"ABB__^___.PRG", 254},
                                               {".SEQ", 254}}));
  EXPECT_EQ(cat.Entry(4).attr, arv::atReadOnly);
  EXPECT_NE(arvtest::ListBytes(d.image, {"-vc"}).find("TEST DISK,99\r\n"), std::string::npos);
}

TEST(C64Reader, DirectoryChainDamage) {
  const std::vector<std::string> one = {DirEntry(0x82, "ONE", 1)}, two = {DirEntry(0x82, "TWO", 1)};
  struct Case {
    const char* what;
    int tracks;
    int nextTrack, nextSector;  // the link of the second sector
    arv::DamageReason reason;
    std::vector<Listed> members;
  } cases[] = {
      {"the end", 35, 0, 0xFF, arv::DamageReason::kNone, {{"ONE.PRG", 254}, {"TWO.PRG", 254}}},
      {"back to the first", 35, 18, 1, arv::DamageReason::kLoop, {{"ONE.PRG", 254}, {"TWO.PRG", 254}}},
      {"to itself", 35, 18, 4, arv::DamageReason::kLoop, {{"ONE.PRG", 254}, {"TWO.PRG", 254}}},
      {"past the last track", 35, 36, 0, arv::DamageReason::kOutOfRange, {{"ONE.PRG", 254}, {"TWO.PRG", 254}}},
      {"past the track's sectors", 35, 18, 19, arv::DamageReason::kOutOfRange, {{"ONE.PRG", 254}, {"TWO.PRG", 254}}},
      {"on to a fortieth track", 40, 40, 16, arv::DamageReason::kNone,
       {{"ONE.PRG", 254}, {"TWO.PRG", 254}, {"THREE.PRG", 254}}},
  };
  for (const Case& c : cases) {
    D64 d(c.tracks);
    d.Sector(18, 1, 18, 4, one);
    d.Sector(18, 4, c.nextTrack, c.nextSector, two);
    if (c.tracks == 40) d.Sector(40, 16, 0, 0xFF, {DirEntry(0x82, "THREE", 1)});
    arv::Archive& cat = ReadBytes(d.image);
    EXPECT_EQ(cat.formatId, arv::FormatId::kC64) << c.what;
    EXPECT_EQ(cat.damage.reason, c.reason) << c.what;
    // The offset is that of the sector whose link went wrong.
    if (c.reason != arv::DamageReason::kNone) {
      EXPECT_EQ(cat.damage.offset, static_cast<std::int64_t>(At(18, 4))) << c.what;
    }
    EXPECT_EQ(Members(cat), c.members) << c.what;
  }
  // A block count no file on the disk can have is refused.
  D64 d;
  d.Sector(18, 1, 0, 0xFF, {DirEntry(0x82, "HUGE", 65535), DirEntry(0x82, "SMALL", 2)});
  arv::Archive& cat = ReadBytes(d.image);
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kOutOfRange);
  EXPECT_EQ(Members(cat), (std::vector<Listed>{{"SMALL.PRG", 508}}));
}

// The header sector decides: its link to the directory track, and the DOS
// version or a block map whose free counts agree with its bits.
TEST(C64Reader, HeaderSector) {
  const std::size_t h = At(18, 0);
  D64 good;
  good.Sector(18, 1, 0, 0xFF, {DirEntry(0x82, "FILE", 1)});
  std::string wrongLink = good.image, mapAgrees = good.image;
  wrongLink[h] = 17;
  // No version byte: the map must add up.
  mapAgrees[h + 2] = 0;
  for (int t = 0; t < 35; ++t) mapAgrees.replace(h + 4 + 4 * t, 4, std::string("\x03\x07\x00\x00", 4));
  std::string mapDisagrees = mapAgrees;
  mapDisagrees[h + 4 + 4 * 20] = 4;
  EXPECT_EQ(ReadBytes(good.image).formatId, arv::FormatId::kC64);
  EXPECT_EQ(ReadBytes(mapAgrees).formatId, arv::FormatId::kC64);
  for (const std::string* bad : {&wrongLink, &mapDisagrees})
    EXPECT_NE(ReadBytes(*bad).formatId, arv::FormatId::kC64);
  // The 1581's header at 40/0 names track 40 and version 'D'.
  std::string d81 = arvtest::ReadFile(arvtest::FixturePath("disk/c64/disk.d81"));
  d81[39 * 40 * 256] = 18;
  EXPECT_NE(ReadBytes(d81).formatId, arv::FormatId::kC64);
}

TEST(C64Reader, PlainFilesOfTheSizesAreNoImage) {
  std::mt19937 rng(66);
  for (std::size_t size : {174848u, 175531u, 196608u, 197376u, 349696u, 351062u, 819200u, 822400u}) {
    std::string random(size, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    EXPECT_NE(ReadBytes(random).formatId, arv::FormatId::kC64) << size;
    std::string text;
    while (text.size() < size / 2) text += "Line " + std::to_string(text.size()) + " of a text file\r\n";
    for (char pad : {'\0', ' ', '\x1A'}) {
      std::string padded = text + std::string(size - text.size(), pad);
      EXPECT_NE(ReadBytes(padded).formatId, arv::FormatId::kC64) << size << " " << int{pad};
    }
  }
  // Another size: no disk.
  D64 d;
  d.Sector(18, 1, 0, 0xFF, {DirEntry(0x82, "FILE", 1)});
  EXPECT_NE(ReadBytes(d.image + '\0').formatId, arv::FormatId::kC64);
  EXPECT_NE(ReadBytes(d.image.substr(0, d.image.size() - 256)).formatId, arv::FormatId::kC64);
}

// A T64: signature, version, directory slots, slots used, tape name; then
// entries of type, 1541 file type, start and end address, data offset and
// name.
std::string T64(const std::string& signature, int slots, const std::vector<std::string>& entries, std::size_t data = 0) {
  Bytes b;
  b.str(signature).zeros(32 - signature.size()).u16(0x0101).u16(slots).u16(entries.size()).u16(0);
  b.str("MY TAPE").fill(17, ' ');
  for (const std::string& e : entries) b.str(e);
  b.zeros(data);
  return b.str();
}

std::string TapeEntry(int type, int fileType, int start, int end, const std::string& name,
                      std::uint32_t offset = 1000) {
  return Bytes().u8(type).u8(fileType).u16(start).u16(end).u16(0).u32(offset).u32(0).str(name)
      .fill(16 - name.size(), ' ')
      .str();
}

TEST(C64Reader, TapeImages) {
  for (const char* signature : {"C64 tape image file", "C64S tape image file", "C64S tape file"}) {
    const std::string t = T64(signature, 4,
                              {TapeEntry(1, 0x82, 0x0801, 0x0901, "GAME"), TapeEntry(0, 0x82, 0x0801, 0x0901, "FREE"),
                               TapeEntry(1, 0x81, 0x1000, 0x1000, "EMPTY"), TapeEntry(1, 0x01, 0xC000, 0xC100, "DATA")},
                              2000);
    arv::Archive& cat = ReadBytes(t);
    EXPECT_EQ(cat.formatId, arv::FormatId::kC64) << signature;
    EXPECT_EQ(cat.archiverName, "C64 T64 Tape Image");
    EXPECT_FALSE(cat.IsDamaged());
    // A file type without its closed bit is no disk type: a program.
    EXPECT_EQ(Members(cat), (std::vector<Listed>{{"GAME.PRG", 256}, {"EMPTY.SEQ", 0}, {"DATA.PRG", 256}})) << signature;
  }
  EXPECT_NE(ReadBytes(T64("C64 tape image fil", 1, {TapeEntry(1, 0x82, 0x0801, 0x0901, "GAME")}, 500)).formatId,
            arv::FormatId::kC64);

  // An end before the start; more slots than the file holds.
  arv::Archive& bad = ReadBytes(T64("C64S tape file", 3, {TapeEntry(1, 0x82, 0x0900, 0x0801, "BACKWARDS"), TapeEntry(1, 0x82, 0x0801, 0x0802, "OK")}));
  EXPECT_EQ(bad.damage.reason, arv::DamageReason::kOutOfRange);
  EXPECT_EQ(bad.damage.offset, 64 + 4);
  EXPECT_EQ(Members(bad), (std::vector<Listed>{{"OK.PRG", 1}}));
  // End addresses past the programs (the $C3C6 some converters wrote for
  // every one): each is as long as its data, up to the next program's or
  // the end of the file; an end that falls short of the data stays.
  arv::Archive& ends = ReadBytes(T64("C64S tape file", 3,
                                     {TapeEntry(1, 0x82, 0x0801, 0xC3C6, "SECOND", 64 + 96 + 100),
                                      TapeEntry(1, 0x82, 0x0801, 0xC3C6, "FIRST", 64 + 96),
                                      TapeEntry(1, 0x82, 0x0801, 0x0811, "SHORT", 64 + 96 + 150)},
                                     180));
  EXPECT_FALSE(ends.IsDamaged());
  EXPECT_EQ(Members(ends), (std::vector<Listed>{{"SECOND.PRG", 50}, {"FIRST.PRG", 100}, {"SHORT.PRG", 16}}));
  arv::Archive& cut = ReadBytes(T64("C64S tape file", 30000, {TapeEntry(1, 0x82, 0x0801, 0x0802, "OK")}));
  EXPECT_EQ(cut.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_EQ(cut.damage.offset, 96);
  EXPECT_EQ(Members(cut), (std::vector<Listed>{{"OK.PRG", 1}}));
}

}  // namespace
