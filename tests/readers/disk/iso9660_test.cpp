#include <gtest/gtest.h>

#include <map>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

constexpr std::size_t kSector = 2048;

struct Record {
  std::string name;  // the stored identifier; "\0" and "\1" are "." and ".."
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  std::uint8_t flags = 0;
  std::vector<std::uint8_t> date = {99, 12, 31, 23, 30, 0, 0};
  std::string systemUse;
};

std::string Both32(std::uint32_t v) {
  Bytes b;
  b.u32(v).u8(v >> 24).u8((v >> 16) & 0xFF).u8((v >> 8) & 0xFF).u8(v & 0xFF);
  return b.str();
}

// A directory record: length, extended attribute length, extent and size
// (both byte orders), recording date, flags, unit size, gap, volume
// sequence, the identifier (padded to an even length) and the system use.
std::string MakeRecord(const Record& r) {
  std::string body = Both32(r.extent) + Both32(r.size);
  for (std::uint8_t d : r.date) body += static_cast<char>(d);
  body += static_cast<char>(r.flags);
  body += std::string(2, '\0') + std::string("\x01\x00\x00\x01", 4);
  body += static_cast<char>(r.name.size());
  body += r.name;
  if (r.name.size() % 2 == 0) body += '\0';
  body += r.systemUse;
  std::string rec = std::string(1, static_cast<char>(body.size() + 2)) + std::string(1, '\0') + body;
  return rec;
}

// An image of `sectors` sectors: the primary descriptor at 16 with its root
// directory at `root`, the terminator at 17, and the sectors given.
std::string MakeIso(const std::map<std::uint32_t, std::string>& content, std::uint32_t sectors, const Record& root) {
  std::string image(sectors * kSector, '\0');
  std::string pvd(kSector, '\0');
  pvd[0] = 1;
  pvd.replace(1, 6, std::string("CD001\x01", 6));
  pvd.replace(80, 8, Both32(sectors));
  pvd.replace(128, 4, std::string("\x00\x08\x08\x00", 4));
  std::string r = MakeRecord(root);
  pvd.replace(156, r.size(), r);
  image.replace(16 * kSector, kSector, pvd);
  image.replace(17 * kSector, 7, std::string("\xFF" "CD001\x01", 7));
  for (const auto& [sector, bytes] : content) image.replace(sector * kSector, bytes.size(), bytes);
  return image;
}

std::string Dir(std::uint32_t self, std::uint32_t parent, const std::vector<Record>& members) {
  std::string s = MakeRecord({std::string(1, '\0'), self, kSector, 2}) + MakeRecord({std::string(1, '\1'), parent, kSector, 2});
  for (const Record& m : members) s += MakeRecord(m);
  return s;
}

const Record kRoot{std::string(1, '\0'), 20, kSector, 2};

std::vector<std::string> FullNames(const arv::Archive& cat) {
  std::vector<std::string> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back(cat.Entry(i).path + cat.Entry(i).name);
  return v;
}

// The fixtures against `bsdtar -tvf` and `isoinfo -l`: the same members in
// each naming, directory by directory as isoinfo lists them. (bsdtar leaves
// out Rock Ridge's rr_moved, where deep directories were relocated from;
// it is a real, hidden directory on the disc and is listed.)
TEST(Iso9660Reader, FixturesAsTheDiscListersShowThem) {
  struct Case {
    const char* file;
    const char* archiver;
    std::vector<std::string> names;
    arv::HostOs host;
  } cases[] = {
      {"disk/iso/plain.iso", "ISO 9660",
       {"DOCS\\", "\\EMPTY.DAT", "LOWER\\", "\\README.TXT", "\\SECRET.TXT", "DOCS\\MANUAL.TXT", "DOCS\\SUB\\",
        "LOWER\\LONG_FIL.TEX", "LOWER\\NOEXT", "DOCS\\SUB\\DEEP.TXT"},
       arv::HostOs::kUnknown},
      {"disk/iso/joliet.iso", "ISO 9660 Joliet",
       {"DOCS\\", "\\EMPTY.DAT", "\\README.TXT", "lower\\", "DOCS\\MANUAL.TXT", "DOCS\\SUB\\", "lower\\Long_File_Name.text",
        "lower\\NOEXT", "DOCS\\SUB\\deep.txt"},
       arv::HostOs::kUnknown},
      {"disk/iso/xorriso.iso", "ISO 9660 Rock Ridge",
       {"DOCS\\", "\\EMPTY.DAT", "lower\\", "\\README.TXT", "DOCS\\MANUAL.TXT", "DOCS\\SUB\\", "lower\\Long_File_Name.text",
        "lower\\NOEXT", "DOCS\\SUB\\deep.txt"},
       arv::HostOs::kUnix},
      {"disk/iso/rr.iso", "ISO 9660 Rock Ridge",
       {"a\\", "DOCS\\", "\\EMPTY.DAT", "lower\\", "\\README.TXT", "rr_moved\\", "a\\b\\", "DOCS\\MANUAL.TXT",
        "DOCS\\SUB\\", "lower\\Long_File_Name.text", "lower\\NOEXT", "a\\b\\c\\", "DOCS\\SUB\\deep.txt", "a\\b\\c\\d\\",
        "a\\b\\c\\d\\e\\", "a\\b\\c\\d\\e\\f\\", "a\\b\\c\\d\\e\\f\\g\\", "a\\b\\c\\d\\e\\f\\g\\h\\",
        "a\\b\\c\\d\\e\\f\\g\\h\\i\\", "a\\b\\c\\d\\e\\f\\g\\h\\i\\bottom.txt"},
       arv::HostOs::kUnix},
  };
  const std::map<std::string, int> sizes = {{"README.TXT", 16}, {"MANUAL.TXT", 2592}, {"EMPTY.DAT", 0},
                                            {"deep.txt", 5},    {"DEEP.TXT", 5},      {"NOEXT", 6},
                                            {"SECRET.TXT", 7},  {"bottom.txt", 17}};
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kIso9660) << c.file;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, 76) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(FullNames(cat), c.names) << c.file;
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      const arv::CatalogEntry& e = cat.Entry(i);
      EXPECT_EQ(e.hostOs, c.host) << e.name;
      if (e.name.empty()) {
        EXPECT_TRUE(e.attr & arv::atDirectory) << e.path;
        EXPECT_EQ(e.origSize, 0) << e.path;
        continue;
      }
      if (e.path != "rr_moved\\") {
        EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2024, 5, 17, 14, 30, 0)) << e.name;
      }
      auto size = sizes.find(e.name);
      if (size != sizes.end()) {
        EXPECT_EQ(e.origSize, size->second) << e.name;
        EXPECT_EQ(e.packedSize, size->second) << e.name;
      }
      EXPECT_EQ(e.crc, -1);
    }
  }
  // genisoimage's -hidden sets the existence bit; Rock Ridge modes give
  // the Unix attributes (MANUAL.TXT was made read-only, deep.txt
  // executable).
  arv::Archive& plain = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("disk/iso/plain.iso")));
  EXPECT_FALSE(plain.Entry(5).utf8);
  EXPECT_EQ(plain.Entry(5).attr, arv::atHidden);
  EXPECT_EQ(plain.Entry(4).attr, 0);
  arv::Archive& rr = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("disk/iso/xorriso.iso")));
  EXPECT_EQ(rr.Entry(5).attr, arv::atReadable | arv::atReadOnly);
  EXPECT_EQ(rr.Entry(9).attr, arv::atReadable | arv::atExecutable);
}

TEST(Iso9660Reader, RecordFields) {
  Record multi1{"PART.BIN;1", 30, 4096, 0x80}, multi2{"PART.BIN;1", 32, 100, 0};
  Record assoc{"FILE.TXT;1", 33, 10, 0x04};
  Record file{"FILE.TXT;1", 34, 1234, 0x01, {100, 6, 15, 12, 0, 0, static_cast<std::uint8_t>(-20)}};
  Record noDate{"NODATE.;1", 35, 5, 0, {0, 0, 0, 0, 0, 0, 0}};
  Record late{"LATE.;1", 36, 5, 0, {150, 2, 28, 8, 0, 0, 0}};  // 2050, after 32-bit Unix time
  std::string image = MakeIso({{20, Dir(20, 20, {multi1, multi2, assoc, file, noDate, late})}}, 40, kRoot);
  arv::Archive& cat = ReadBytes(image, {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kIso9660);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(FullNames(cat), (std::vector<std::string>{"\\PART.BIN", "\\FILE.TXT", "\\NODATE", "\\LATE"}));
  // The extents of a file are one member; the resource fork (associated
  // file) is none.
  EXPECT_EQ(cat.Entry(1).origSize, 4196);
  EXPECT_EQ(cat.Entry(2).origSize, 1234);
  EXPECT_EQ(cat.Entry(2).attr, arv::atHidden);
  // Recorded at 12:00 five hours west of Greenwich: 17:00 UTC.
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), arvtest::DosTime(2000, 6, 15, 17, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(1999, 12, 31, 23, 30, 0));
  EXPECT_EQ(cat.Entry(3).time, -1);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(4).time), arvtest::DosTime(2050, 2, 28, 8, 0, 0));
}

TEST(Iso9660Reader, RockRidgeEntries) {
  // SP in the root's "." record, then NM (split over two entries), PX and
  // a name continued in a continuation area (CE).
  const std::string sp("SP\x07\x01\xBE\xEF\x00", 7);
  std::string root = MakeRecord({std::string(1, '\0'), 20, kSector, 2, {99, 1, 1, 0, 0, 0, 0}, sp + std::string(1, '\0')}) +
                     MakeRecord({std::string(1, '\1'), 20, kSector, 2});
  Bytes px;
  px.str("PX").u8(44).u8(1).str(Both32(0100640)).str(Both32(1)).str(Both32(0)).str(Both32(0)).str(Both32(0));
  const std::string nm1("NM\x0A\x01\x01long ", 10), nm2("NM\x09\x01\x00name", 9);
  Bytes ce;
  ce.str("CE").u8(28).u8(1).str(Both32(25)).str(Both32(100)).str(Both32(14));
  std::string area = std::string("NM\x0E\x01\x00", 5) + "continued";
  root += MakeRecord({"A.TXT;1", 30, 3, 0, {99, 1, 1, 0, 0, 0, 0}, nm1 + nm2 + px.str()});
  root += MakeRecord({"B.TXT;1", 31, 4, 0, {99, 1, 1, 0, 0, 0, 0}, ce.str()});
  std::string sector25(200, '\0');
  sector25.replace(100, area.size(), area);
  std::string image = MakeIso({{20, root}, {25, sector25}}, 40, {std::string(1, '\0'), 20, kSector, 2});
  arv::Archive& cat = ReadBytes(image);
  EXPECT_EQ(cat.archiverName, "ISO 9660 Rock Ridge");
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "long_name");
  EXPECT_EQ(cat.Entry(1).hostOs, arv::HostOs::kUnix);
  EXPECT_EQ(cat.Entry(1).attr, arv::atReadable);
  EXPECT_EQ(cat.Entry(2).name, "continued");
}

TEST(Iso9660Reader, JolietNamesAreUnicode) {
  // A supplementary descriptor at 17 (escape sequence "%/E", UCS-2 level 3)
  // whose root, at sector 21, holds a UCS-2 name; the primary tree at 20
  // holds its 8.3 form.
  std::string image = MakeIso({{20, Dir(20, 20, {{"CAFE.TXT;1", 30, 3, 0}})},
                               {21, Dir(21, 21, {{std::string("\0c\0a\0f\0\xE9\0.\0t\0x\0t\0;\0" "1", 18), 30, 3, 0}})}},
                              40, kRoot);
  std::string svd = image.substr(16 * kSector, kSector);
  svd[0] = 2;
  svd.replace(88, 3, "%/E");
  std::string root = MakeRecord({std::string(1, '\0'), 21, kSector, 2});
  svd.replace(156, root.size(), root);
  image.replace(17 * kSector, kSector, svd);
  image.replace(18 * kSector, 7, std::string("\xFF" "CD001\x01", 7));
  arv::Archive& cat = ReadBytes(image);
  EXPECT_EQ(cat.archiverName, "ISO 9660 Joliet");
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "caf\xC3\xA9.txt");
  EXPECT_TRUE(cat.Entry(1).utf8);
}

TEST(Iso9660Reader, DirectoryWalkEnds) {
  // A subdirectory that is the root again, one that is its own parent, and
  // a directory claiming the whole 4 GB: each is read once, within the file.
  Record loopRoot{"AGAIN", 20, kSector, 2}, self{"SELF", 21, kSector, 2}, huge{"HUGE", 22, 0xFFFFF800u, 2};
  std::string image = MakeIso({{20, Dir(20, 20, {loopRoot, self, huge})}, {21, Dir(21, 20, {self})}}, 24, kRoot);
  arv::Archive& cat = ReadBytes(image);
  EXPECT_EQ(cat.formatId, arv::FormatId::kIso9660);
  EXPECT_TRUE(cat.IsDamaged());  // the huge directory runs past the end of the image
  EXPECT_EQ(FullNames(cat), (std::vector<std::string>{"AGAIN\\", "SELF\\", "HUGE\\", "SELF\\SELF\\"}));
}

// Directories nested deeper than 256 levels are listed to that depth, and
// the image is noted as too deeply nested where the walk stops.
TEST(Iso9660Reader, DeepTreesAreCutWithANote) {
  constexpr std::uint32_t kLevels = 300;
  std::map<std::uint32_t, std::string> dirs;
  for (std::uint32_t i = 0; i < kLevels; ++i) {
    const std::uint32_t self = 20 + i;
    dirs[self] = Dir(self, i == 0 ? 20 : self - 1, {Record{"D", self + 1, kSector, 2}});
  }
  dirs[20 + kLevels] = Dir(20 + kLevels, 20 + kLevels - 1, {Record{"F.TXT", 0, 0, 0}});
  arv::Archive& cat = ReadBytes(MakeIso(dirs, 20 + kLevels + 1, kRoot));
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTooDeep);
  EXPECT_EQ(cat.count, 257);
  EXPECT_EQ(arv::DamageText(cat.damage.reason), std::string("too deeply nested"));
}

TEST(Iso9660Reader, DamagedImages) {
  std::string good = MakeIso({{20, Dir(20, 20, {{"A.TXT;1", 30, 3, 0}, {"B.TXT;1", 30, 3, 0}})}}, 40, kRoot);
  ASSERT_FALSE(ReadBytes(good).IsDamaged());
  ASSERT_EQ(ReadBytes(good).count, 2);
  // A record running past the end of its sector; a record too short for
  // its name; no primary descriptor before the terminator; a block size
  // the format does not have.
  // Seven records of 254 bytes after "." and "..", then one of 250 that
  // would end beyond the sector.
  std::vector<Record> full;
  for (char c = 'A'; c < 'H'; ++c) full.push_back({std::string(1, c), 30, 3, 0, {99, 1, 1, 0, 0, 0, 0}, std::string(220, '\0')});
  std::string acrossEnd = MakeIso({{20, Dir(20, 20, full)}}, 40, kRoot);
  acrossEnd[20 * kSector + 68 + 7 * 254] = static_cast<char>(250);
  std::string shortName = good;
  shortName[20 * kSector + 68 + 32] = 60;  // A.TXT's name length beyond its record
  std::string noPrimary = good;
  noPrimary[16 * kSector] = 2;
  std::string blockSize = good;
  blockSize[16 * kSector + 128] = 0x10;
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"a record across the end of its sector", acrossEnd, 7},
      {"a name longer than its record", shortName, 0},
      {"no primary descriptor", noPrimary, 0},
      {"a block size of 0x810", blockSize, 0},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kIso9660) << c.what;
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

TEST(Iso9660Reader, Identification) {
  std::string good = MakeIso({{20, Dir(20, 20, {})}}, 24, kRoot);
  EXPECT_EQ(ReadBytes(good).formatId, arv::FormatId::kIso9660);
  // The descriptor must stand at sector 16, in version 1.
  std::string version = good;
  version[16 * kSector + 6] = 2;
  EXPECT_EQ(ReadBytes(version).formatId, arv::FormatId::kNone);
  // What the table's rules know wins: a ZIP signature in the system area.
  std::string zip = good;
  zip.replace(0, 4, "PK\x03\x04");
  EXPECT_EQ(ReadBytes(zip).formatId, arv::FormatId::kZip);
  // An image cut before its first descriptor is no image.
  EXPECT_EQ(ReadBytes(good.substr(0, 16 * kSector + 100)).formatId, arv::FormatId::kNone);
}

}  // namespace
