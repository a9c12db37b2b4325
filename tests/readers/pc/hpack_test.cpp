/*
 * Builds HPACK archives in memory and checks what the reader lists from them. Dir and File
 * describe records, DirRecord and FileRecord encode them, and MakeHpack joins data, records, names
 * and trailer into one file, which goes through ReadBytes for the catalog or ListBytes for the
 * printed listing. Directory references count from 1, with 0 for the root. Directory entries come
 * before file entries in the catalog, so the first file's entry number is the directory count plus
 * one.
 */
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;

// HPACK's directory is big-endian.
struct Be {
  std::string s;
  Be& u8(unsigned v) { s += static_cast<char>(v & 0xFF); return *this; }
  // High byte first; u32 splits the same way, so 0x00010203 is stored as 00 01 02 03.
  Be& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Be& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Be& str(const std::string& t) { s += t; return *this; }
};

// Bits of the flag byte that MakeHpack puts just before the closing "HPAK".
constexpr unsigned kMultiVolume = 0x02, kSecurity = 0x04, kEncrypted = 0x08;

// The index and unused value that a two-bit selector announces.
void IndexAndExtra(Be& b, unsigned selector, unsigned index) {
  // Selector 0 writes nothing, which leaves the record in the root. Selectors 1 and 2 have room
  // for a one-byte index, so an index above 255 needs selector 3. The 0xEE filler differs from
  // real values, so a reader that skips the wrong number of bytes gets visibly wrong fields.
  if (selector == 1) b.u8(index).u8(0xEE);
  else if (selector == 2) b.u8(index).u16(0xEEEE);
  else if (selector == 3) b.u16(index).u32(0xEEEEEEEE);
}

// The parent is the 1-based position of another directory in the same list. It is written only
// when the selector is not 0. The trailing flag adds a two-byte word after the time.
struct Dir {
  std::string name;
  unsigned parent = 0;
  std::uint32_t time = 0;
  unsigned selector = 3;
  bool trailing = false;
};

// Tests fill this by position, so the order of the fields matters: name, dir, orig, packed, time,
// system, x, f1Word, selector.
struct File {
  std::string name;
  unsigned dir = 0;
  std::uint32_t orig = 0, packed = 0, time = 0;
  unsigned system = 0;  // F2
  int x = -1;           // the extra flag byte, -1 for none
  bool f1Word = false;
  unsigned selector = 3;
};

// The first byte holds the selector in its top two bits and the trailing mark in 0x10. A plain
// selector 3 record is 0xC0, two index bytes, four filler bytes and the time, 11 bytes in all.
std::string DirRecord(const Dir& d) {
  Be b;
  b.u8(d.selector << 6 | (d.trailing ? 0x10 : 0));
  IndexAndExtra(b, d.selector, d.parent);
  b.u32(d.time);
  if (d.trailing) b.u16(0xAAAA);
  return b.s;
}

std::string FileRecord(const File& f) {
  // The first flag byte is derived from the fields, so it cannot disagree with what follows. A
  // size up to 0xFFFF takes two bytes and a larger one four, each size on its own. LONGSIZES with
  // selector 3 gives 0x30 | 0x80 | 0x40 = 0xF0.
  unsigned f1 = f.selector << 4 | (f.orig > 0xFFFF ? 0x80 : 0) | (f.packed > 0xFFFF ? 0x40 : 0) |
                (f.x >= 0 ? 0x04 : 0) | (f.f1Word ? 0x08 : 0);
  Be b;
  b.u8(f1).u8(f.system);
  IndexAndExtra(b, f.selector, f.dir);
  b.u32(f.time);
  if (f1 & 0x80) b.u32(f.orig); else b.u16(f.orig);
  if (f1 & 0x40) b.u32(f.packed); else b.u16(f.packed);
  // The optional fields come in a fixed order: the extra flag byte, the word of F1 bit 0x08, the
  // word of extra bit 0x20, then as many filler bytes as the low four bits say. For x = 0x2F that
  // is one word and 15 bytes after the flag byte; for 0x20 with f1Word it is two words and no
  // filler.
  if (f.x >= 0) {
    b.u8(static_cast<unsigned>(f.x));
    if (f1 & 0x08) b.u16(0xBBBB);
    if (f.x & 0x20) b.u16(0xCCCC);
    b.str(std::string(f.x & 0x0F, '\x5A'));
  } else if (f1 & 0x08) {
    b.u16(0xBBBB);
  }
  return b.s;
}

// Input for MakeHpack. The security bytes are written only when kSecurity is set in the flags. If
// either trailer count is nonzero, both replace the real ones.
struct Archive {
  std::vector<Dir> dirs;
  std::vector<File> files;
  unsigned flags = 0;
  std::string security = std::string(32, 'S');  // after the repeated counts
  // Trailer counts that differ from those of the block (0 = the same).
  unsigned trailerDirs = 0, trailerFiles = 0;
};

// "HAPK", data as large as the packed sizes, the directory block, the
// security information and the trailer.
std::string MakeHpack(const Archive& a) {
  std::string data;
  for (const File& f : a.files) data.append(f.packed, 'd');
  // All records come first, then all names, each ended by a NUL and in the order of the records.
  // The reader can therefore match names to records only by position.
  std::string block;
  for (const Dir& d : a.dirs) block += DirRecord(d);
  for (const File& f : a.files) block += FileRecord(f);
  for (const Dir& d : a.dirs) block += d.name + '\0';
  for (const File& f : a.files) block += f.name + '\0';
  // Reads the block's size when called, so the block must be complete by then. The size is the
  // real one even when the counts passed in are not.
  auto counts = [&](unsigned dirs, unsigned files) {
    return Be().u16(dirs).u16(files).u32(static_cast<std::uint32_t>(block.size())).s;
  };
  std::string inner = counts(static_cast<unsigned>(a.dirs.size()), static_cast<unsigned>(a.files.size()));
  std::string tail;
  unsigned length = 0;
  if (a.flags & kSecurity) {
    tail = inner + a.security;
    // The stored length is two less than the bytes it covers: 8 bytes of counts and 32 of security
    // information are stored as 38.
    length = static_cast<unsigned>(tail.size() - 2);
  }
  std::string trailer = a.trailerDirs || a.trailerFiles ? counts(a.trailerDirs, a.trailerFiles) : inner;
  // The trailer is 15 bytes: two counts, block size, security length, flags and the closing
  // letters. Seen from the end of the file, the block size starts at 11, the length at 7 and the
  // flags at 5. DamagedDirectories patches bytes by these distances. The encrypted flag is only a
  // bit here; the block stays readable.
  return "HPAK" + data + block + tail + trailer + Be().u16(length).u8(a.flags).str("HPAK").s;
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// Each name is followed by a space, the last one too, so the expected strings end in a space.
std::string Names(const arv::Archive& c) {
  std::string s;
  for (arv::u16 i = 1; i <= c.count; ++i) s += FullName(c.Entry(i)) + " ";
  return s;
}

// tree.hpk is written by make.py from the directory layout.
TEST(HpackReader, FixtureDirectoryTree) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/hpack/tree.hpk")), {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kHpack);
  EXPECT_EQ(cat.archiverName, "HPACK");
  EXPECT_EQ(cat.resultCode, 32);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kPassworded));
  // The fixture has a passworded member and nothing else that should raise a status, so a flag bit
  // read from the wrong place shows up here.
  EXPECT_FALSE(cat.status.HasAny({arv::Status::kAuthenticity, arv::Status::kMultiVolume, arv::Status::kEncoded, arv::Status::kCrc32}));
  // Directories first, with their full paths, whatever their length.
  EXPECT_EQ(Names(cat),
            "DOCS\\ DOCS\\SUB\\ AVERYLONGDIRNAME\\ ROOT.TXT DOCS\\MANUAL.DOC DOCS\\SUB\\NOTES.TXT "
            "AVERYLONGDIRNAME\\DATA.BIN script.sh DOCS\\SECRET.DAT MARKED.DAT Amiga.info DOCS\\!RunImage ");
  // Entries 1 to 3 are directories, with size 0 and attribute 0x10. Files from systems without DOS
  // attributes carry 0xFFFF instead.
  struct Want {
    arv::u16 entry;
    arv::i32 size;
    unsigned attr;
    arv::HostOs host;
    std::uint32_t time;
  } want[] = {
      {1, 0, 0x10, arv::HostOs::kUnknown, DosTime(1994, 3, 8, 10, 20, 30)},
      {2, 0, 0x10, arv::HostOs::kUnknown, DosTime(1994, 3, 8, 10, 21, 30)},
      {4, 13, 0, arv::HostOs::kDos, DosTime(1994, 3, 8, 10, 20, 30)},
      {5, 76800, 0, arv::HostOs::kDos, DosTime(1994, 3, 8, 10, 20, 32)},
      {8, 10, 0xFFFF, arv::HostOs::kUnix, DosTime(1994, 3, 8, 10, 20, 38)},
      {9, 40, 0x0200, arv::HostOs::kDos, DosTime(1994, 3, 8, 10, 20, 40)},
      {10, 9, 0x2400, arv::HostOs::kDos, DosTime(1994, 3, 8, 10, 20, 42)},
      {11, 3, 0xFFFF, arv::HostOs::kAmiga, DosTime(1994, 3, 8, 10, 20, 44)},
      {12, 5, 0, arv::HostOs::kArchimedes, DosTime(1994, 3, 8, 10, 20, 46)},
  };
  for (const Want& w : want) {
    const arv::CatalogEntry& e = cat.Entry(w.entry);
    EXPECT_EQ(e.origSize, w.size) << w.entry;
    EXPECT_EQ(e.packedSize, w.size) << w.entry;
    EXPECT_EQ(e.attr, w.attr) << w.entry;
    EXPECT_EQ(e.hostOs, w.host) << w.entry;
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), w.time) << w.entry;
    EXPECT_EQ(e.crc, -1) << w.entry;
  }
  // A file in the root has an empty path, not "\".
  EXPECT_EQ(cat.Entry(4).path, "");
  std::string out = arvtest::ListBytes(arvtest::ReadFile(arvtest::FixturePath("pc/hpack/tree.hpk")));
  EXPECT_NE(out.find("SECRET.DAT *"), std::string::npos) << out;
  EXPECT_NE(out.find("\xFE This archive contains passworded files.\r\n"), std::string::npos) << out;
}

TEST(HpackReader, ArchiveFlags) {
  Archive a;
  a.files = {File{"ONE.TXT", 0, 5, 5}, File{"TWO.TXT", 0, 6, 6}};
  struct Case {
    const char* what;
    unsigned flags;
    int count;
    bool multiVolume, authenticity, encoded;
    const char* note;
  } cases[] = {
      {"plain", 0, 2, false, false, false, nullptr},
      {"multi-volume", kMultiVolume, 2, true, false, false, " This file is part of a multipartite archive."},
      {"security information", kSecurity, 2, false, true, false, " This archive contains authentication information."},
      {"encrypted directory", kEncrypted, 0, false, false, true, " This file is encoded, and cannot be viewed."},
      {"multi-volume, encrypted directory", kMultiVolume | kEncrypted, 0, true, false, true, nullptr},
  };
  // Only the flag byte changes between the cases, apart from the security block. With the
  // encrypted flag the directory is still well formed, so a count of 0 shows that the reader stops
  // because of the flag and does not call it damage.
  for (const Case& c : cases) {
    a.flags = c.flags;
    std::string bytes = MakeHpack(a);
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kAuthenticity), c.authenticity) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kEncoded), c.encoded) << c.what;
    if (c.count == 2) {
      EXPECT_EQ(Names(cat), "ONE.TXT TWO.TXT ") << c.what;
    }
    if (c.note) {
      EXPECT_NE(arvtest::ListBytes(bytes).find("\xFE" + std::string(c.note) + "\r\n"), std::string::npos) << c.what;
    }
  }
  // With security information, the counts and the block size are those
  // before it, not those of the trailer.
  a.flags = kSecurity;
  // The counts before the security information say 0 directories and 2 files, while the trailer
  // says 7 and 900. The two names come out right only from the first pair.
  a.trailerDirs = 7;
  a.trailerFiles = 900;
  arv::Archive& cat = ReadBytes(MakeHpack(a));
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(Names(cat), "ONE.TXT TWO.TXT ");
}

TEST(HpackReader, RecordVariants) {
  // Each selector, and every optional field of a file record, so that
  // each record is read to its end.
  Archive a;
  // One directory for each selector, each the parent of the next, so a wrong index or a wrong
  // record length breaks every path after it. D1 uses selector 0 and must lie in the root, as no
  // index is written.
  a.dirs = {Dir{"D1", 0, 0, 0}, Dir{"D2", 1, 0, 1, true}, Dir{"D3", 2, 0, 2}, Dir{"D4", 3, 0, 3, true}};
  a.files = {
      File{"S0", 0, 1, 1, 0, 0, -1, false, 0},
      File{"S1", 1, 2, 2, 0, 0, -1, false, 1},
      File{"S2", 2, 3, 3, 0, 0, -1, false, 2},
      File{"S3", 4, 4, 4, 0, 0, -1, false, 3},
      File{"LONGSIZES", 0, 0x10000, 0x10001},
      File{"XSKIP", 1, 5, 5, 0, 0, 0x2F},
      File{"XWORDS", 1, 5, 5, 0, 0, 0x20, true},
      File{"F1WORD", 1, 5, 5, 0, 0, -1, true},
      File{"LAST", 3, 1, 1},
  };
  arv::Archive& cat = ReadBytes(MakeHpack(a));
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(Names(cat),
            "D1\\ D1\\D2\\ D1\\D2\\D3\\ D1\\D2\\D3\\D4\\ S0 D1\\S1 D1\\D2\\S2 D1\\D2\\D3\\D4\\S3 LONGSIZES D1\\XSKIP "
            "D1\\XWORDS D1\\F1WORD D1\\D2\\D3\\LAST ");
  // The two sizes differ by one, so swapping them would fail.
  EXPECT_EQ(cat.Entry(9).origSize, 0x10000);
  EXPECT_EQ(cat.Entry(9).packedSize, 0x10001);
  EXPECT_EQ(cat.Entry(11).attr, 0x2000);  // F1 bit 0x08
}

TEST(HpackReader, HostSystems) {
  struct Case {
    unsigned f2;
    arv::HostOs host;
    unsigned attr;
  } cases[] = {
      {0, arv::HostOs::kDos, 0x0200},         {1, arv::HostOs::kUnix, 0xFFFF},
      {2, arv::HostOs::kAmiga, 0xFFFF},       {3, arv::HostOs::kMac, 0xFFFF},
      {4, arv::HostOs::kArchimedes, 0x0200},  {5, arv::HostOs::kOs2, 0xFFFF},
      {6, arv::HostOs::kAppleGs, 0xFFFF},     {7, arv::HostOs::kAtariSt, 0xFFFF},
      {8, arv::HostOs::kVms, 0x0200},         {9, arv::HostOs::kPrimos, 0xFFFF},
      {10, arv::HostOs::kUnknown, 0xFFFF},    {0x3F, arv::HostOs::kUnknown, 0xFFFF},
      {0x40, arv::HostOs::kDos, 0x0200},  // the system code is the low six bits
  };
  for (const Case& c : cases) {
    Archive a;
    // Extra byte 0x40 marks the file as encrypted. Its low four bits and bit 0x20 are clear, so no
    // further bytes follow it.
    a.files = {File{"F", 0, 5, 5, 0, c.f2, 0x40}};
    arv::Archive& cat = ReadBytes(MakeHpack(a));
    ASSERT_EQ(cat.count, 1) << c.f2;
    EXPECT_EQ(cat.Entry(1).hostOs, c.host) << c.f2;
    // The encrypted mark is kept only where the attributes are DOS ones.
    EXPECT_EQ(cat.Entry(1).attr, c.attr) << c.f2;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.attr != 0xFFFF) << c.f2;
  }
}

// Slot references that no filled slot answers stand for the root; the
// table keeps 255 slots of 16 characters whatever the archive says.
TEST(HpackReader, PathTableBounds) {
  // Directories are resolved in stored order. In the first case A names slot 2 before B has filled
  // it, so A falls back to the root; a directory that names itself meets the same empty slot.
  // Index 0x120 must not be cut to its low byte.
  struct Case {
    const char* what;
    std::vector<Dir> dirs;
    std::vector<File> files;
    std::string names;
  } cases[] = {
      {"parent not filled yet", {Dir{"A", 2}, Dir{"B", 0}}, {File{"F", 1, 1, 1}}, "A\\ B\\ A\\F "},
      {"parent is the directory itself", {Dir{"A", 1}}, {File{"F", 1, 1, 1}}, "A\\ A\\F "},
      {"file directory beyond the directories", {Dir{"A", 0}}, {File{"F", 9, 1, 1}}, "A\\ F "},
      {"file directory index 0x120, whose low byte is 0x20", {Dir{"A", 0}}, {File{"F", 0x120, 1, 1}}, "A\\ F "},
      {"a path of three directories", {Dir{"PROGRAMS", 0}, Dir{"GAMES", 1}, Dir{"CHESS", 2}},
       {File{"X.TXT", 2, 1, 1}, File{"Y.TXT", 3, 1, 1}},
       "PROGRAMS\\ PROGRAMS\\GAMES\\ PROGRAMS\\GAMES\\CHESS\\ PROGRAMS\\GAMES\\X.TXT PROGRAMS\\GAMES\\CHESS\\Y.TXT "},
      {"a long directory name", {Dir{std::string(40, 'L'), 0}}, {File{"F", 1, 1, 1}},
       std::string(40, 'L') + "\\ " + std::string(40, 'L') + "\\F "},
  };
  for (const Case& c : cases) {
    Archive a;
    a.dirs = c.dirs;
    a.files = c.files;
    arv::Archive& cat = ReadBytes(MakeHpack(a));
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(Names(cat), c.names) << c.what;
  }

  // Paths are cut at the 1023 bytes a member's path holds, and keep their
  // separator there.
  Archive deep;
  // Directory i lies in directory i - 1, and its letter is 'a' + i % 26, so the path starts with
  // b's and then c's. Thirty levels of 41 bytes make 1230, well past the 1023 limit.
  for (unsigned i = 1; i <= 30; ++i) deep.dirs.push_back(Dir{std::string(40, 'a' + (i % 26)), i - 1});
  deep.files = {File{"F", 30, 1, 1}};
  arv::Archive& cut = ReadBytes(MakeHpack(deep));
  ASSERT_EQ(cut.count, 31);
  EXPECT_EQ(cut.Entry(31).path.size(), 1023u);
  EXPECT_EQ(cut.Entry(31).path.back(), '\\');
  EXPECT_EQ(cut.Entry(31).path.substr(0, 82), std::string(40, 'b') + "\\" + std::string(40, 'c') + "\\");
  EXPECT_EQ(cut.Entry(31).name, "F");

  // 300 directories: those beyond the 255 slots are listed with their
  // paths, but cannot be the directory of anything.
  Archive many;
  // D1 lies in the root and all others start out in D1. Directory numbers start at 1 but the
  // vector at 0, hence index 279 for directory 280.
  for (unsigned i = 1; i <= 300; ++i) many.dirs.push_back(Dir{"D" + std::to_string(i), i == 1 ? 0u : 1u});
  many.dirs[279].parent = 255;  // directory 280 in the last slot's directory
  many.files = {File{"IN255", 255, 1, 1}, File{"IN256", 256, 1, 1}, File{"IN300", 300, 1, 1}};
  arv::Archive& cat = ReadBytes(MakeHpack(many));
  ASSERT_EQ(cat.count, 303);
  EXPECT_EQ(FullName(cat.Entry(255)), "D1\\D255\\");
  EXPECT_EQ(FullName(cat.Entry(256)), "D1\\D256\\");
  EXPECT_EQ(FullName(cat.Entry(280)), "D1\\D255\\D280\\");
  EXPECT_EQ(FullName(cat.Entry(301)), "D1\\D255\\IN255");
  EXPECT_EQ(FullName(cat.Entry(302)), "IN256");
  EXPECT_EQ(FullName(cat.Entry(303)), "IN300");

  // The largest directory count the trailer can give is read to its end.
  Archive most;
  // 65535 is the largest value of the 16-bit count. Selector 0 keeps each record to five bytes.
  // With the one file the catalog reaches 65536 entries, which no longer fits in 16 bits.
  most.dirs.assign(65535, Dir{"D", 0, 0, 0});
  most.files = {File{"LAST", 65535, 1, 1}};
  arv::Archive& full = ReadBytes(MakeHpack(most));
  EXPECT_FALSE(full.IsDamaged());
  EXPECT_FALSE(full.status.Has(arv::Status::kTooManyEntries));
  ASSERT_EQ(full.count, 65536u);
  EXPECT_EQ(FullName(full.Entry(65536)), "LAST");  // directory 65535 is past the slots
}

TEST(HpackReader, DamagedDirectories) {
  Archive a;
  a.files = {File{"ONE.TXT", 0, 5, 5}};
  std::string good = MakeHpack(a);
  std::string noMagic = good;
  noMagic.back() = 'X';
  // A directory size larger than the file.
  std::string bigBlock = good;
  // The top byte of the block size, which makes it at least 0x7F000000.
  bigBlock[bigBlock.size() - 11] = '\x7F';
  // Security information longer than the file.
  a.flags = kSecurity;
  std::string bigSecurity = MakeHpack(a);
  // Both bytes of the security length, now 0xFFFF.
  bigSecurity[bigSecurity.size() - 7] = '\xFF';
  bigSecurity[bigSecurity.size() - 6] = '\xFF';
  // The opening letters are intact in all three, so the format is still named, but nothing can be
  // listed.
  for (const std::string* bytes : {&noMagic, &bigBlock, &bigSecurity}) {
    arv::Archive& cat = ReadBytes(*bytes);
    EXPECT_TRUE(cat.IsDamaged());
    EXPECT_EQ(cat.count, 0);
    EXPECT_EQ(cat.archiverName, "HPACK");
    EXPECT_NE(arvtest::ListBytes(*bytes).find("(Possible HPACK Archive)"), std::string::npos);
  }
}

// A file record that the Catalog refuses has no entry; its name is still
// read, and the names after it go to their own members.
TEST(HpackReader, RefusedMembersKeepTheNamesInStep) {
  Archive a;
  a.dirs = {Dir{"DIR", 0}};
  // REFUSED has 9 original bytes but none packed. The other files have different sizes, so the
  // size checks below show that each name landed on its own member.
  a.files = {File{"A.TXT", 1, 1, 1}, File{"REFUSED", 1, 9, 0}, File{"B.TXT", 0, 2, 2}, File{"C.TXT", 1, 3, 3}};
  arv::Archive& cat = ReadBytes(MakeHpack(a));
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(Names(cat), "DIR\\ DIR\\A.TXT B.TXT DIR\\C.TXT ");
  EXPECT_EQ(cat.Entry(3).origSize, 2);
  EXPECT_EQ(cat.Entry(4).origSize, 3);
}

TEST(HpackReader, ManyMembersAndFilters) {
  Archive a;
  a.dirs = {Dir{"DIR", 0}};
  // With the directory in front, file number i is entry i + 2, so F2049.TXT is entry 2051.
  for (int i = 0; i < 2050; ++i) a.files.push_back(File{"F" + std::to_string(i) + ".TXT", 1, 1, 1});
  arv::Archive& cat = ReadBytes(MakeHpack(a));
  EXPECT_FALSE(cat.status.Has(arv::Status::kTooManyEntries));
  ASSERT_EQ(cat.count, 2051u);
  EXPECT_EQ(FullName(cat.Entry(2051)), "DIR\\F2049.TXT");

  // A member-name filter works on the real names, not on the placeholders
  // the entries are added under.
  Archive b;
  b.dirs = {Dir{"DIR", 0}};
  // One matching file lies in a directory and one in the root, on either side of the file that
  // must be dropped.
  b.files = {File{"KEEP.TXT", 1, 1, 1}, File{"DROP.BIN", 0, 2, 2}, File{"ALSO.TXT", 0, 3, 3}};
  std::string out = arvtest::ListBytes(MakeHpack(b), {"*.TXT"});
  EXPECT_NE(out.find("KEEP.TXT"), std::string::npos) << out;
  EXPECT_NE(out.find("ALSO.TXT"), std::string::npos) << out;
  EXPECT_EQ(out.find("DROP.BIN"), std::string::npos) << out;
}

// Names that do not fit the 8.3 form set the status. A.B.C is short but has two dots,
// ABCDEFGHIJKLM has 13 characters before any dot, and ABCDEFGH.TXT just fits.
TEST(HpackReader, LongNamesAreMarked) {
  struct Case {
    const char* name;
    bool marked;
  } cases[] = {{"README.TXT", false}, {"A.B.C", true}, {"ABCDEFGHIJKLM", true}, {"ABCDEFGH.TXT", false}};
  for (const Case& c : cases) {
    Archive a;
    a.dirs = {Dir{"A.VERY.LONG.DIRECTORY", 0}};  // directory names do not count
    a.files = {File{c.name, 1, 1, 1}};
    arv::Archive& cat = ReadBytes(MakeHpack(a));
    EXPECT_EQ(cat.status.Has(arv::Status::kLongNames), c.marked) << c.name;
  }
}

}  // namespace
