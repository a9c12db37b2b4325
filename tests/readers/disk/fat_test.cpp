#include <gtest/gtest.h>

#include <map>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

std::vector<std::string> FullNames(const arv::Archive& cat) {
  std::vector<std::string> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back(cat.Entry(i).path + cat.Entry(i).name);
  return v;
}

std::string Comment(const arv::Archive& cat) {
  return std::string(reinterpret_cast<const char*>(cat.comment.buffer.get()), cat.comment.length);
}

void Put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

// A FAT12 floppy of 512-byte sectors and clusters: the boot sector, two
// FATs of fatSectors each, a root directory of 16 entries, then clusters
// 2 on. Entries are written where a test puts them.
class Floppy {
 public:
  explicit Floppy(unsigned sectors = 64, unsigned fatSectors = 1) : fatSectors_(fatSectors), bytes_(sectors * 512, '\0') {
    bytes_.replace(0, 3, "\xEB\x3C\x90");
    Put16(bytes_, 0x0B, 512);
    bytes_[0x0D] = 1;
    Put16(bytes_, 0x0E, 1);
    bytes_[0x10] = 2;
    Put16(bytes_, 0x11, 16);
    Put16(bytes_, 0x13, sectors);
    bytes_[0x15] = static_cast<char>(0xF0);
    Put16(bytes_, 0x16, fatSectors);
    Put16(bytes_, 510, 0xAA55);
    SetFat(0, 0xFF0);
    SetFat(1, 0xFFF);
  }
  void SetFat(unsigned cluster, unsigned value) {
    for (unsigned copy = 0; copy < 2; ++copy) {
      const std::size_t at = 512 + copy * fatSectors_ * 512 + cluster + cluster / 2;
      unsigned w = static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8;
      w = (cluster & 1) ? (w & 0x000F) | (value << 4) : (w & 0xF000) | (value & 0x0FFF);
      Put16(bytes_, at, w);
    }
  }
  std::size_t Root() const { return 512 + 2 * fatSectors_ * 512; }
  std::size_t Cluster(unsigned c) const { return Root() + 512 + (c - 2) * 512; }
  // A short entry: the 11 bytes of its name, attributes, first cluster,
  // size, and the case bits of byte 12.
  void Entry(std::size_t at, const std::string& name11, unsigned attr, unsigned cluster = 0, std::uint32_t size = 0,
             unsigned caseBits = 0) {
    bytes_.replace(at, 11, name11);
    bytes_[at + 11] = static_cast<char>(attr);
    bytes_[at + 12] = static_cast<char>(caseBits);
    Put32(bytes_, at + 22, arvtest::DosTime(1995, 3, 7, 13, 5, 8));
    Put16(bytes_, at + 26, cluster);
    Put32(bytes_, at + 28, size);
  }
  // A long entry: its order byte, checksum and up to 13 characters.
  void LongEntry(std::size_t at, unsigned order, unsigned checksum, const std::u16string& part) {
    static const int kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    bytes_[at] = static_cast<char>(order);
    bytes_[at + 11] = 0x0F;
    bytes_[at + 13] = static_cast<char>(checksum);
    for (int i = 0; i < 13; ++i) {
      const unsigned u = i < static_cast<int>(part.size()) ? part[i] : i == static_cast<int>(part.size()) ? 0 : 0xFFFF;
      Put16(bytes_, at + kOffsets[i], u);
    }
  }
  // A directory in cluster c: "." and "..", its chain ending there.
  void Directory(unsigned c, unsigned parent) {
    Entry(Cluster(c), ".          ", 0x10, c);
    Entry(Cluster(c) + 32, "..         ", 0x10, parent);
    SetFat(c, 0xFFF);
  }
  std::string& bytes() { return bytes_; }

 private:
  unsigned fatSectors_;
  std::string bytes_;
};

unsigned Checksum(const std::string& name11) {
  unsigned sum = 0;
  for (unsigned char c : name11) sum = (((sum & 1) << 7) + (sum >> 1) + c) & 0xFF;
  return sum;
}

// The fixtures against `mdir -/` and `fls -r`: the same members, each
// directory's members together and then its subdirectories, as mdir shows
// them; the long names where mdir shows one, the short names with Windows
// NT's lower-case bits applied ("lib"), the hidden SYSTEM.SYS that mdir
// shows with -a, the deleted GONE.TXT (which fls shows as "_ONE.TXT") not.
TEST(FatReader, FixturesAsTheDiskToolsShowThem) {
  struct Case {
    const char* file;
    const char* archiver;
    std::vector<std::string> names;
    const char* label;
  } cases[] = {
      {"disk/fat/fat12.img", "FAT12 Disk Image",
       {"DOCS\\", "A\\", "\\README.TXT", "\\SYSTEM.SYS", "DOCS\\MANUAL.TXT", "DOCS\\Long_File_Name.text", "A\\B\\",
        "A\\B\\C\\", "A\\B\\C\\D\\", "A\\B\\C\\D\\E\\", "A\\B\\C\\D\\E\\F\\", "A\\B\\C\\D\\E\\F\\G\\",
        "A\\B\\C\\D\\E\\F\\G\\H\\", "A\\B\\C\\D\\E\\F\\G\\H\\I\\", "A\\B\\C\\D\\E\\F\\G\\H\\I\\BOTTOM.TXT"},
       "FLOPPY12"},
      {"disk/fat/dos1.img", "FAT12 Disk Image", {"\\README.TXT", "\\MANUAL.TXT"}, ""},
      {"disk/fat/fat16.img", "FAT16 Disk Image",
       {"Documents\\", "\\README.TXT", "Documents\\Caf\xC3\xA9_menu.txt", "Documents\\Long_File_Name.text"}, "FAT16VOL"},
      {"disk/fat/fat16head.img", "FAT16 Disk Image",
       {"Documents\\", "\\README.TXT", "Documents\\Caf\xC3\xA9_menu.txt", "Documents\\Long_File_Name.text"}, "FAT16VOL"},
      {"disk/fat/fat32.img", "FAT32 Disk Image",
       {"SRC\\", "\\README.TXT", "SRC\\lib\\", "SRC\\MANUAL.TXT", "SRC\\lib\\Long_File_Name.text"}, "FAT32VOL"},
      {"disk/fat/part.img", "Partitioned Disk Image", {"1\\DOS\\", "1\\DOS\\README.TXT", "3\\DATA.TXT"},
       "1: PART1\n3: PART3"},
  };
  const std::map<std::string, int> sizes = {{"README.TXT", 16}, {"MANUAL.TXT", 2592}, {"Long_File_Name.text", 6},
                                            {"BOTTOM.TXT", 8},  {"DATA.TXT", 8},      {"Caf\xC3\xA9_menu.txt", 7},
                                            {"SYSTEM.SYS", 16}};
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-vc"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kFat) << c.file;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, 85) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(FullNames(cat), c.names) << c.file;
    EXPECT_EQ(Comment(cat), c.label) << c.file;
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      const arv::CatalogEntry& e = cat.Entry(i);
      EXPECT_EQ(e.hostOs, arv::HostOs::kDos);
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2024, 5, 17, 14, 30, 0)) << e.name;
      EXPECT_EQ(e.crc, -1);
      if (e.name.empty()) {
        EXPECT_EQ(e.attr, arv::atDirectory) << e.path;
        continue;
      }
      EXPECT_EQ(e.origSize, sizes.at(e.name)) << e.name;
      EXPECT_EQ(e.packedSize, e.origSize) << e.name;
      EXPECT_EQ(e.utf8, e.name.find('\xC3') != std::string::npos) << e.name;
    }
  }
  // mattrib made MANUAL.TXT read-only and SYSTEM.SYS hidden and system.
  arv::Archive& fat12 = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("disk/fat/fat12.img")));
  EXPECT_EQ(fat12.Entry(4).attr, arv::atArchive | arv::atHidden | arv::atSystem);
  EXPECT_EQ(fat12.Entry(5).attr, arv::atArchive | arv::atReadOnly);
  EXPECT_EQ(fat12.Entry(3).attr, arv::atArchive);
}

TEST(FatReader, DirectoryEntries) {
  Floppy d;
  const std::size_t r = d.Root();
  const std::string longShort = "LONGNA~1TXT";
  // A long name in two entries, last piece first.
  d.LongEntry(r, 0x42, Checksum(longShort), u"e.txt");
  d.LongEntry(r + 32, 0x01, Checksum(longShort), u"A long nam\u00e9 h");
  d.Entry(r + 64, longShort, 0x20, 0, 10);
  // A long entry whose checksum is another name's: the short name stands.
  d.LongEntry(r + 96, 0x41, Checksum(longShort), u"wrong");
  d.Entry(r + 128, "OTHER   TXT", 0x21, 0, 1);
  // A deleted entry, the volume label, an entry whose stored 0x05 is 0xE5,
  // and a lower-case base and extension kept as a short name.
  d.Entry(r + 160, "\xE5" "ONE    TXT", 0x20, 0, 1);
  d.Entry(r + 192, "MY LABEL   ", 0x08);
  d.Entry(r + 224, "\x05" "BC     DAT", 0x20, 0, 2);
  d.Entry(r + 256, "LOWER   TXT", 0x20, 0, 3, 0x18);
  // A subdirectory whose "." and ".." are no members.
  d.Entry(r + 288, "SUB        ", 0x10, 2);
  d.Directory(2, 0);
  d.Entry(d.Cluster(2) + 64, "INNER   BIN", 0x20, 0, 4);
  // After the end mark nothing is read.
  d.Entry(d.Cluster(2) + 128, "HIDDEN  BIN", 0x20, 0, 5);
  arv::Archive& cat = ReadBytes(d.bytes(), {"-vc"});
  ASSERT_EQ(cat.formatId, arv::FormatId::kFat);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(FullNames(cat), (std::vector<std::string>{"\\A_long_nam\xC3\xA9_he.txt", "\\OTHER.TXT", "\\\xE5" "BC.DAT",
                                                      "\\lower.txt", "SUB\\", "SUB\\INNER.BIN"}));
  EXPECT_TRUE(cat.Entry(1).utf8);
  EXPECT_FALSE(cat.Entry(3).utf8);
  EXPECT_EQ(cat.Entry(2).attr, arv::atArchive | arv::atReadOnly);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), arvtest::DosTime(1995, 3, 7, 13, 5, 8));
  EXPECT_EQ(Comment(cat), "MY LABEL");
}

TEST(FatReader, DamagedChainsAndImages) {
  // Root: DIR1 (clusters 2 and 3) and DIR2 (cluster 4).
  auto base = [] {
    Floppy d;
    d.Entry(d.Root(), "DIR1       ", 0x10, 2);
    d.Entry(d.Root() + 32, "DIR2       ", 0x10, 4);
    d.Directory(2, 0);
    // Deleted entries fill both clusters: the directory goes on.
    for (int i = 2; i < 16; ++i) d.Entry(d.Cluster(2) + 32 * i, "\xE5" "LD     TXT", 0x20);
    d.SetFat(2, 3);
    d.SetFat(3, 0xFFF);
    d.Entry(d.Cluster(3), "SECOND  TXT", 0x20, 0, 1);
    for (int i = 1; i < 16; ++i) d.Entry(d.Cluster(3) + 32 * i, "\xE5" "LD     TXT", 0x20);
    d.Directory(4, 0);
    d.Entry(d.Cluster(4) + 64, "IN2     TXT", 0x20, 0, 1);
    return d;
  };
  const std::vector<std::string> all = {"DIR1\\", "DIR2\\", "DIR1\\SECOND.TXT", "DIR2\\IN2.TXT"};
  ASSERT_EQ(FullNames(ReadBytes(base().bytes())), all);
  ASSERT_FALSE(ReadBytes(base().bytes()).IsDamaged());

  Floppy loop = base();
  loop.SetFat(3, 2);  // DIR1's chain leads back to its first cluster
  Floppy pastEnd = base();
  pastEnd.SetFat(2, 0xF00);  // beyond the 60 clusters of the FAT
  Floppy freeLink = base();
  freeLink.SetFat(2, 0);
  Floppy badDir = base();
  Put16(badDir.bytes(), badDir.Root() + 26, 0x999);
  Floppy shared = base();
  Put16(shared.bytes(), shared.Root() + 32 + 26, 2);  // DIR2 is DIR1 again
  Floppy parent = base();
  parent.Entry(parent.Cluster(4) + 96, "UP         ", 0x10, 4);  // a subdirectory that is itself
  struct Case {
    const char* what;
    std::string bytes;
    arv::DamageReason reason;
    std::vector<std::string> names;
  } cases[] = {
      {"a loop", loop.bytes(), arv::DamageReason::kLoop, all},
      {"a link past the FAT's end", pastEnd.bytes(), arv::DamageReason::kOutOfRange, {"DIR1\\", "DIR2\\", "DIR2\\IN2.TXT"}},
      {"a link to a free cluster", freeLink.bytes(), arv::DamageReason::kOutOfRange, {"DIR1\\", "DIR2\\", "DIR2\\IN2.TXT"}},
      {"a directory out of range", badDir.bytes(), arv::DamageReason::kOutOfRange, {"DIR1\\", "DIR2\\", "DIR2\\IN2.TXT"}},
      {"two directories in one cluster", shared.bytes(), arv::DamageReason::kLoop, {"DIR1\\", "DIR2\\", "DIR1\\SECOND.TXT"}},
      {"a directory in itself", parent.bytes(), arv::DamageReason::kLoop,
       {"DIR1\\", "DIR2\\", "DIR1\\SECOND.TXT", "DIR2\\IN2.TXT", "DIR2\\UP\\"}},
      {"an image cut in DIR1's second cluster", base().bytes().substr(0, base().Cluster(3) + 10),
       arv::DamageReason::kTruncated, {"DIR1\\", "DIR2\\"}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kFat) << c.what;
    EXPECT_EQ(cat.damage.reason, c.reason) << c.what;
    EXPECT_EQ(FullNames(cat), c.names) << c.what;
  }
}

TEST(FatReader, DepthIsBounded) {
  // 300 directories, each the only member of the one before.
  Floppy d(320, 2);
  d.Entry(d.Root(), "D          ", 0x10, 2);
  for (unsigned c = 2; c < 302; ++c) {
    d.Directory(c, c == 2 ? 0 : c - 1);
    d.Entry(d.Cluster(c) + 64, "D          ", 0x10, c + 1);
  }
  arv::Archive& cat = ReadBytes(d.bytes());
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTooDeep);
  EXPECT_EQ(cat.count, 257);
  EXPECT_EQ(cat.Entry(257).path.size(), 2 * 257u);
}

TEST(FatReader, Identification) {
  Floppy good;
  good.Entry(good.Root(), "A       TXT", 0x20, 0, 1);
  ASSERT_EQ(ReadBytes(good.bytes()).formatId, arv::FormatId::kFat);
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
  } notFat[] = {
      {"no jump", 0, std::string(1, '\0')},
      {"256-byte sectors", 0x0B, std::string("\x00\x01", 2)},
      {"3 sectors a cluster", 0x0D, "\x03"},
      {"three FATs", 0x10, "\x03"},
      {"a media byte the FAT does not start with", 0x15, "\xF8"},
      {"no sectors", 0x13, std::string("\x00\x00", 2)},
  };
  for (const Case& c : notFat) {
    std::string b = good.bytes();
    b.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_EQ(ReadBytes(b).formatId, arv::FormatId::kNone) << c.what;
  }

  // DOS 1.x: no parameter block, 160 KB, FE FF FF at the FAT's start.
  std::string dos1(160 * 1024, '\0');
  dos1.replace(512, 3, "\xFE\xFF\xFF");
  dos1.replace(512 + 512 + 512 + 0, 11, "README  TXT");
  dos1[512 * 3 + 11] = 0x20;
  arv::Archive& old = ReadBytes(dos1);
  EXPECT_EQ(old.formatId, arv::FormatId::kFat);
  EXPECT_EQ(FullNames(old), std::vector<std::string>{"\\README.TXT"});
  EXPECT_EQ(ReadBytes(dos1.substr(0, dos1.size() - 512)).formatId, arv::FormatId::kNone);
  dos1[512] = static_cast<char>(0xFD);  // the 360 KB media byte
  EXPECT_EQ(ReadBytes(dos1).formatId, arv::FormatId::kNone);

  // A partition table: a FAT partition at sector 4; a Linux one, and a
  // boot flag no table has, are none.
  std::string volume = good.bytes();
  std::string disk(4 * 512, '\0');
  disk[446] = static_cast<char>(0x80);
  disk[446 + 4] = 0x01;
  Put32(disk, 446 + 8, 4);
  Put32(disk, 446 + 12, static_cast<std::uint32_t>(volume.size() / 512));
  Put16(disk, 510, 0xAA55);
  disk += volume;
  arv::Archive& mbr = ReadBytes(disk);
  EXPECT_EQ(mbr.formatId, arv::FormatId::kFat);
  EXPECT_EQ(mbr.archiverName, "Partitioned Disk Image");
  EXPECT_EQ(FullNames(mbr), std::vector<std::string>{"1\\A.TXT"});
  std::string other = disk;
  other[446 + 4] = static_cast<char>(0x83);
  EXPECT_EQ(ReadBytes(other).formatId, arv::FormatId::kNone);
  std::string flag = disk;
  flag[446 + 16] = 0x12;
  EXPECT_EQ(ReadBytes(flag).formatId, arv::FormatId::kNone);
}

}  // namespace
