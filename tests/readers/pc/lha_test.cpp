#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;
using namespace std::string_literals;

struct Ext {
  unsigned type;
  std::string data;
};

struct Member {
  unsigned level = 2;
  std::string method = "-lh5-";
  std::string name;       // levels 0 and 1: the name field in the fixed header
  std::vector<Ext> ext;   // levels 1 to 3, in file order
  std::uint32_t orig = 0, packed = 0, time = 0, crc = 0;
  unsigned attr = 0x20;
  std::uint32_t storedPacked = 0xFFFFFFFF;  // overrides the compressed size field
  std::string pad;        // levels 2 and 3: bytes after the extended headers, within the header size
  int headerSizeDelta = 0;  // levels 2 and 3: added to the header size field
  char os = 'U';          // the OS id of levels 1 to 3
};

// One member as the header levels lay it out, followed by its data. Level 3
// writes 4 in the first word and 32-bit header and extended-header sizes.
std::string MakeMember(const Member& m) {
  const bool wide = m.level == 3;
  Bytes chain;
  std::uint32_t extTotal = 0;
  for (const Ext& e : m.ext) {
    unsigned size = static_cast<unsigned>(e.data.size()) + (wide ? 5 : 3);
    (wide ? chain.u32(size) : chain.u16(size)).u8(e.type).str(e.data);
    extTotal += size;
  }
  wide ? chain.u32(0) : chain.u16(0);
  std::uint32_t packed = m.storedPacked != 0xFFFFFFFF ? m.storedPacked
                         : m.level == 1                ? m.packed + extTotal
                                                       : m.packed;
  Bytes h;
  if (m.level < 2) {
    // The size counts the bytes after the first two, up to the first
    // extended header's size word at level 1.
    unsigned n = static_cast<unsigned>(m.name.size());
    unsigned size = 20 + n + 2 + (m.level == 1 ? 3 : 0);
    h.u8(size).u8(0).str(m.method).u32(packed).u32(m.orig).u32(m.time).u8(m.attr).u8(m.level)
        .u8(n).str(m.name).u16(m.crc);
    if (m.level == 1) h.u8(static_cast<unsigned char>(m.os)).str(chain.str());
  } else if (wide) {
    std::uint32_t size = 28 + static_cast<std::uint32_t>(chain.size() + m.pad.size()) + m.headerSizeDelta;
    h.u16(4).str(m.method).u32(packed).u32(m.orig).u32(m.time).u8(m.attr).u8(m.level)
        .u16(m.crc).u8(static_cast<unsigned char>(m.os)).u32(size).str(chain.str()).str(m.pad);
  } else {
    unsigned size = 22 + 2 + static_cast<unsigned>(chain.size() + m.pad.size()) + m.headerSizeDelta;
    h.u16(size).str(m.method).u32(packed).u32(m.orig).u32(m.time).u8(m.attr).u8(m.level)
        .u16(m.crc).u8(static_cast<unsigned char>(m.os)).str(chain.str()).str(m.pad);
  }
  std::string s = h.str();
  return s + std::string(m.packed, 'x');
}

std::string MakeLha(const std::vector<Member>& members) {
  std::string s;
  for (const Member& m : members) s += MakeMember(m);
  return s + std::string(1, '\0');
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

const std::uint32_t kUnix2021 = 1623752430;  // 2021-06-15 10:20:30 UTC
const std::uint32_t kDos2021 = arvtest::DosTime(2021, 6, 15, 10, 20, 30);
const std::string kCrcExt = std::string("\x12\x34", 2);

// Archives made by lha (jlha-utils) with make.sh, checked against its own
// listing (lha v) and lsar -L: names, sizes, CRCs and times.
TEST(LhaReader, RealArchives) {
  struct Row {
    std::string path;
    std::int32_t orig, packed;
    std::uint32_t crc;
  };
  // The compressed sizes at level 1 exclude the extended headers (lha v
  // shows the same); -lh6-/-lh7- pack nums.txt one byte longer than -lh5-.
  auto rows = [](std::int32_t numsPacked) {
    return std::vector<Row>{{"\\a.txt", 12, 12, 0x9778},
                            {"\\empty.dat", 0, 0, 0},
                            {"docs\\", 0, 0, 0},
                            {"docs\\nums.txt", 1892, numsPacked, 0xDFA2},
                            {"docs\\sub\\", 0, 0, 0},
                            {"docs\\sub\\deep.txt", 141, 73, 0x6E39}};
  };
  struct Case {
    std::string file, archiver;
    std::vector<Row> rows;
  } cases[] = {
      {"pc/lha/level0.lzh", "LHA v3", rows(903)},       // -lh5- and -lhd-
      {"pc/lha/level1.lzh", "LHA v3", rows(904)},       // -lh6-
      {"pc/lha/level2.lzh", "Unix LHA v3", rows(904)},  // -lh7-, Unix times
      {"pc/lha/stored.lzh", "LHA v1", {{"\\a.txt", 12, 12, 0x9778}, {"docs\\nums.txt", 1892, 1892, 0xDFA2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0"});
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, c.archiver);
    EXPECT_EQ(cat.resultCode, 39);
    ASSERT_EQ(cat.count, c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      EXPECT_EQ(FullName(e), c.rows[i].path);
      EXPECT_EQ(e.origSize, c.rows[i].orig) << c.rows[i].path;
      EXPECT_EQ(e.packedSize, c.rows[i].packed) << c.rows[i].path;
      EXPECT_EQ(static_cast<std::uint32_t>(e.crc), c.rows[i].crc) << c.rows[i].path;
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), kDos2021) << c.rows[i].path;
      EXPECT_EQ(e.attr, 0x20);
    }
  }
}

TEST(LhaReader, RealArchiveListing) {
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("pc/lha/level2.lzh"), "-z0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Examined LEVEL2.LZH (Unix LHA v3 Archive)"), std::string::npos);
  EXPECT_NE(r.out.find("      1892         904  0.478  06-15-2021 10:20:30a  nums.txt\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("      2045         989  0.484"), std::string::npos);
  EXPECT_NE(r.out.find("     6 Files."), std::string::npos);
}

// Level 2 as real archivers write it: the CRC header first, then name,
// directory and the binary headers of Unix archivers, in any order.
TEST(LhaReader, Level2NameAndDirectoryFromTheirOwnHeaders) {
  const Ext crc{0x00, kCrcExt}, name{0x01, "readme.txt"}, dir{0x02, "docs\xFF" "sub\xFF"},
      perm{0x50, std::string("\xA4\x81", 2)}, owner{0x51, std::string("\xE8\x03\xE8\x03", 4)},
      stamp{0x54, std::string("\xEE\x7E\xC8\x60", 4)}, user{0x53, "root"};
  struct Case {
    std::vector<Ext> ext;
    std::string expected;
  } cases[] = {
      {{crc, name, dir}, "docs\\sub\\readme.txt"},
      {{crc, dir, perm, owner, name, stamp}, "docs\\sub\\readme.txt"},
      {{dir, user, name, crc}, "docs\\sub\\readme.txt"},
      {{crc, name}, "\\readme.txt"},
      // Amiga archivers leave off the separator after the last part.
      {{crc, name, {0x02, "docs"}}, "docs\\readme.txt"},
      {{crc, name, {0x02, "subdir\xFFsubdir2"}}, "subdir\\subdir2\\readme.txt"},
      {{crc, {0x02, "docs"}}, "docs\\"},
      {{crc, name, {0x02, "a/b/"}}, "a\\b\\readme.txt"},  // "/" separators convert too
      {{crc, {0x01, "my file"}}, "\\my_file"},
      {{crc, dir}, "docs\\sub\\"},                        // a directory entry without a name
  };
  for (const Case& c : cases) {
    Member m;
    m.ext = c.ext;
    m.orig = 30;
    m.packed = 20;
    m.time = kUnix2021;
    m.crc = 0xBEEF;
    arv::Archive& cat = ReadBytes(MakeLha({m, m}), {"-z0"});
    SCOPED_TRACE(c.expected);
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(FullName(cat.Entry(1)), c.expected);
    EXPECT_EQ(cat.Entry(1).packedSize, 20);
    EXPECT_EQ(cat.Entry(1).origSize, 30);
    EXPECT_EQ(cat.Entry(1).crc, 0xBEEF);
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), kDos2021);
    EXPECT_EQ(cat.archiverName, "Unix LHA v2");
  }
  // The Unix time is taken in the zone of the run.
  Member m;
  m.ext = {crc, name};
  m.time = kUnix2021;
  arv::Archive& cat = ReadBytes(MakeLha({m}), {"-z5"});
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(2021, 6, 15, 5, 20, 30));
}

// Level 1: the name stays in the fixed header; only the directory header is
// put in front of it, and the compressed size loses the extended headers.
TEST(LhaReader, Level1DirectoryAndBinaryExtendedHeaders) {
  const Ext crc{0x00, kCrcExt}, dir{0x02, "DOCS\xFF"}, perm{0x50, std::string("\xA4\x81", 2)},
      owner{0x51, std::string("\xE8\x03\xE8\x03", 4)}, stamp{0x54, std::string("\xEE\x7E\xC8\x60", 4)};
  struct Case {
    std::vector<Ext> ext;
    std::string expected;
  } cases[] = {
      {{crc, dir}, "DOCS\\README.TXT"},
      {{perm, owner, dir, stamp}, "DOCS\\README.TXT"},
      // A name header replaces the fixed header's name, as lhasa reads it.
      {{dir, perm, {0x01, "OTHER.TXT"}}, "DOCS\\OTHER.TXT"},
      {{perm, owner, stamp}, "\\README.TXT"},
      {{crc, {0x02, "DOCS"}}, "DOCS\\README.TXT"},  // no separator after the last part
      {{crc, {0x02, "A\xFF" "B"}}, "A\\B\\README.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Member m;
    m.level = 1;
    m.name = "README.TXT";
    m.ext = c.ext;
    m.orig = 100;
    m.packed = 40;
    m.time = kDos2021;
    m.crc = 0x1234;
    Member next = m;
    next.name = "NEXT.TXT";
    next.ext = {};
    arv::Archive& cat = ReadBytes(MakeLha({m, next}));
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(FullName(cat.Entry(1)), c.expected);
    EXPECT_EQ(cat.Entry(1).packedSize, 40);
    EXPECT_EQ(cat.Entry(1).crc, 0x1234);
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), kDos2021);
    EXPECT_EQ(FullName(cat.Entry(2)), "\\NEXT.TXT");
    EXPECT_EQ(cat.archiverName, "LHA v2");
  }
}

TEST(LhaReader, Level0NamesAreKeptAsStored) {
  Member a;
  a.level = 0;
  a.name = "docs/a b.txt";
  a.orig = a.packed = 5;
  a.time = kDos2021;
  Member b = a;
  b.name = "DOCS\\B.TXT";
  arv::Archive& cat = ReadBytes(MakeLha({a, b}));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).path, "\\");
  EXPECT_EQ(cat.Entry(1).name, "docs/a b.txt");
  EXPECT_EQ(cat.Entry(2).path, "DOCS\\");
  EXPECT_EQ(cat.Entry(2).name, "B.TXT");
  // Bytes after the CRC within the header size are skipped.
  std::string hdr = MakeMember(a);
  std::string padded = hdr.substr(0, 24 + a.name.size()) + "ZZZ" + hdr.substr(24 + a.name.size());
  padded[0] = static_cast<char>(padded[0] + 3);
  arv::Archive& c2 = ReadBytes(padded + MakeLha({b}));
  EXPECT_FALSE(c2.IsDamaged());
  ASSERT_EQ(c2.count, 2);
  EXPECT_EQ(c2.Entry(2).name, "B.TXT");
}

TEST(LhaReader, ArchiverNames) {
  auto member = [](std::string method, unsigned level, std::uint32_t time) {
    Member m;
    m.method = method;
    m.level = level;
    m.name = "FILE.DAT";
    m.ext = {{0x01, "FILE.DAT"}};
    m.orig = m.packed = 8;
    m.time = time;
    return m;
  };
  struct Case {
    std::vector<Member> members;
    arv::FormatId formatId;
    std::string archiver;
    arv::u16 code;
  } cases[] = {
      {{member("-lh1-", 0, kDos2021)}, arv::FormatId::kLha, "LHA v1", 39},
      {{member("-lh0-", 0, kDos2021), member("-lh5-", 1, kDos2021)}, arv::FormatId::kLha, "LHA v2", 39},
      {{member("-lh6-", 0, kDos2021)}, arv::FormatId::kLha, "LHA v3", 39},
      {{member("-lhd-", 1, kDos2021), member("-lh1-", 1, kDos2021)}, arv::FormatId::kLha, "LHA v3", 39},
      {{member("-lh5-", 0, kDos2021), member("-lh1-", 2, kUnix2021)}, arv::FormatId::kLha, "Unix LHA v2", 39},
      {{member("-lh5-", 0, 0), member("-lh5-", 2, 0)}, arv::FormatId::kLha, "AR", 17},
      {{member("-LH1-", 0, 0)}, arv::FormatId::kLhaAt3, "SAR", 54},
      {{member("-LH1-", 0, kDos2021)}, arv::FormatId::kLhaAt3, "LHA v1", 39},
      {{member("-lzs-", 0, kDos2021), member("-lz5-", 0, 0)}, arv::FormatId::kLarc, "LArc", 57},
      {{member("-lz4-", 0, 0)}, arv::FormatId::kLarc, "AR", 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archiver);
    arv::Archive& cat = ReadBytes(MakeLha(c.members));
    EXPECT_EQ(cat.formatId, c.formatId);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.count, c.members.size());
    EXPECT_EQ(cat.archiverName, c.archiver);
    EXPECT_EQ(cat.resultCode, c.code);
  }
  // No date at all shows as no date.
  EXPECT_EQ(ReadBytes(MakeLha({member("-lh5-", 1, 0)})).Entry(1).time, -1);
}

// Level 3 as Unix archivers write it on request: 4 in the first word, the
// 32-bit size of the whole header, extended headers with 32-bit sizes.
TEST(LhaReader, Level3HeadersHave32BitSizes) {
  const Ext crc{0x00, kCrcExt}, name{0x01, "nums.txt"}, dir{0x02, "docs\xFF"},
      perm{0x50, std::string("\xA4\x81", 2)}, comment{0x3F, std::string(300, 'c')};
  Member m;
  m.level = 3;
  m.ext = {crc, name, dir, perm, comment};
  m.orig = 30;
  m.packed = 20;
  m.time = kUnix2021;
  m.crc = 0xBEEF;
  Member lhd;
  lhd.level = 3;
  lhd.method = "-lhd-";
  lhd.ext = {crc, dir};
  lhd.time = kUnix2021;
  arv::Archive& cat = ReadBytes(MakeLha({lhd, m, m}), {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(FullName(cat.Entry(1)), "docs\\");
  EXPECT_EQ(cat.Entry(1).packedSize, 0);
  for (arv::u16 i : {2, 3}) {
    EXPECT_EQ(FullName(cat.Entry(i)), "docs\\nums.txt");
    EXPECT_EQ(cat.Entry(i).origSize, 30);
    EXPECT_EQ(cat.Entry(i).packedSize, 20);
    EXPECT_EQ(cat.Entry(i).crc, 0xBEEF);
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(i).time), kDos2021);
  }
  EXPECT_EQ(cat.archiverName, "Unix LHA v3");
  // Beside level 0 headers it is still a Unix archiver's.
  Member dos;
  dos.level = 0;
  dos.name = "DOS.TXT";
  dos.time = kDos2021;
  EXPECT_EQ(ReadBytes(MakeLha({dos, m})).archiverName, "Unix LHA v2");
}

// Extended header 0x42 holds 64-bit sizes, the compressed size first, for
// members of 4 GiB and more: they replace the 32-bit fields (which hold the
// low halves). At level 1 the compressed size counts the extended headers,
// as the 32-bit one does.
TEST(LhaReader, ExtendedHeader42Has64BitSizes) {
  const std::uint64_t big = (std::uint64_t{1} << 32) + 100;
  const auto sizes = [&](std::uint32_t packed) {
    return Bytes().u32(packed).u32(0).u32(static_cast<std::uint32_t>(big)).u32(big >> 32).str();
  };
  Member two;
  two.ext = {{0x00, kCrcExt}, {0x01, "big"}, {0x42, sizes(20)}};
  Member one;
  one.level = 1;
  one.name = "big";
  one.ext = {{0x42, sizes(20 + 19)}};  // the data and the 19 bytes of the header
  for (Member m : {two, one}) {
    SCOPED_TRACE(m.level);
    m.orig = 100;  // the low half, as the 32-bit field holds it
    m.packed = 20;
    m.time = kUnix2021;
    arv::Archive& cat = ReadBytes(MakeLha({m, m}), {"-z0"});
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(cat.Entry(2).origSize, static_cast<std::int64_t>(big));
    EXPECT_EQ(cat.Entry(2).packedSize, 20);
  }
}

// Files under the 32 bytes identification's rules read: an archive whose
// one level 0 header (checksum right) and data are whole in them is listed;
// a header whose checksum is wrong leaves the file too short to be
// anything.
TEST(LhaReader, ArchivesOfFewerThan32Bytes) {
  arv::Archive& real = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/lha/tiny.lzh")));  // jlha, 31 bytes
  EXPECT_EQ(real.formatId, arv::FormatId::kLha);
  EXPECT_FALSE(real.IsDamaged());
  ASSERT_EQ(real.count, 1);
  EXPECT_EQ(real.Entry(1).name, "1.BIN");
  Member larc;
  larc.level = 0;
  larc.method = "-lz4-";
  larc.name = "0.BIN";
  std::string bytes = MakeLha({larc});
  std::uint8_t sum = 0;
  for (std::size_t i = 2; i < 2u + static_cast<unsigned char>(bytes[0]); ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  bytes[1] = static_cast<char>(sum);
  ASSERT_LT(bytes.size(), 32u);
  arv::Archive& l = ReadBytes(bytes);
  EXPECT_EQ(l.formatId, arv::FormatId::kLarc);
  EXPECT_EQ(l.count, 1);
  bytes[1] = static_cast<char>(sum + 1);
  arv::Archive& wrong = ReadBytes(bytes);
  EXPECT_EQ(wrong.formatId, arv::FormatId::kNone);
  EXPECT_TRUE(wrong.IsDamaged());
}

// Names in extended headers, as jlha writes them: a level 1 name too long
// for the fixed header, and directories of more than 256 bytes at levels 1
// and 2. lha v lists the same names.
TEST(LhaReader, NamesAndDirectoriesOfExtendedHeadersAreWhole) {
  const std::string d(60, 'd');
  const std::string deep = d + "\\" + d + "\\" + d + "\\" + d + "\\" + d + "\\";
  const struct {
    const char* file;
    std::string path, name;
  } cases[] = {
      {"pc/lha/longname1.lzh", "\\", std::string(70, 'n') + ".txt"},
      {"pc/lha/deep1.lzh", deep, "f.txt"},
      {"pc/lha/deep2.lzh", deep, "f.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)));
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).path, c.path);
    EXPECT_EQ(cat.Entry(1).name, c.name);
  }
}

// LHA for OS-9/68k (OS id "K") writes a level 2 header's size 2 bytes
// short; its data starts where the extended headers end, as lhasa and 7zz
// read it. Another OS id with the same header is damaged.
TEST(LhaReader, Os9HeadersTwoBytesShort) {
  Member dir;
  dir.method = "-lhd-";
  dir.ext = {{0x02, "subdir\xFF"}, {0x01, ""}};
  dir.os = 'K';
  dir.headerSizeDelta = -2;
  Member file = dir;
  file.method = "-lh0-";
  file.ext = {{0x02, "subdir\xFF"}, {0x01, "hello.txt"}};
  file.orig = file.packed = 12;
  arv::Archive& cat = ReadBytes(MakeLha({dir, file}));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(FullName(cat.Entry(2)), "subdir\\hello.txt");
  EXPECT_EQ(cat.Entry(2).origSize, 12);
  dir.os = file.os = 'U';
  EXPECT_TRUE(ReadBytes(MakeLha({dir, file})).IsDamaged());
}

TEST(LhaReader, HeaderLevelAboveThreeIsReadAsTwoAndMarksDamage) {
  Member m;
  m.level = 4;
  m.ext = {{0x01, "X.DAT"}};
  m.orig = m.packed = 4;
  m.time = kUnix2021;
  Member after = m;
  after.level = 2;
  after.ext = {{0x01, "Y.DAT"}};
  arv::Archive& cat = ReadBytes(MakeLha({m, after}));
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "X.DAT");
  EXPECT_EQ(cat.Entry(2).name, "Y.DAT");
  EXPECT_EQ(cat.archiverName, "LHA v2");  // the level is forgotten
}

// Amiga and MorphOS archivers put the file's comment after a NUL in the name
// field of levels 0 and 1: the name ends there, and the CRC and the next
// header still follow the whole field.
TEST(LhaReader, Level0And1NamesEndAtTheFirstNul) {
  for (unsigned level : {0u, 1u}) {
    SCOPED_TRACE(level);
    Member m;
    m.level = level;
    m.name = "metadata.txt\0This is a comment on the file."s;
    if (level == 1) m.ext = {{0x02, "docs\xFF"}};
    m.orig = 20;
    m.packed = 10;
    m.time = kDos2021;
    m.crc = 0xCAFE;
    Member next = m;
    next.name = "NEXT.TXT";
    next.ext = {};
    arv::Archive& cat = ReadBytes(MakeLha({m, next}));
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(FullName(cat.Entry(1)), level == 1 ? "docs\\metadata.txt" : "\\metadata.txt");
    EXPECT_EQ(cat.Entry(1).crc, 0xCAFE);
    EXPECT_EQ(cat.Entry(1).packedSize, 10);
    EXPECT_EQ(FullName(cat.Entry(2)), "\\NEXT.TXT");
    EXPECT_FALSE(cat.status.Has(arv::Status::kLongNames));  // the comment is no part of the name
  }
}

// Levels 2 and 3: the data starts where the header size says. OS-9
// archivers pad the header by a byte after its extended headers.
TEST(LhaReader, DataStartsWhereTheHeaderSizeSays) {
  for (unsigned level : {2u, 3u}) {
    for (const std::string& pad : {"\0"s, "PADDING"s}) {
      SCOPED_TRACE(std::to_string(level) + " " + std::to_string(pad.size()));
      Member m;
      m.level = level;
      m.ext = {{0x00, kCrcExt}, {0x01, "startup"}};
      m.pad = pad;
      m.orig = m.packed = 13;
      m.time = kUnix2021;
      Member next = m;
      next.ext = {{0x01, "hello"}, {0x02, "CMDS\xFF"}};
      arv::Archive& cat = ReadBytes(MakeLha({m, next, m}));
      EXPECT_FALSE(cat.IsDamaged());
      ASSERT_EQ(cat.count, 3);
      EXPECT_EQ(FullName(cat.Entry(1)), "\\startup");
      EXPECT_EQ(FullName(cat.Entry(2)), "CMDS\\hello");
      EXPECT_EQ(FullName(cat.Entry(3)), "\\startup");
      EXPECT_EQ(cat.Entry(2).packedSize, 13);
    }
  }
}

// A header size that ends inside the extended headers leaves the data no
// place to start: the archive is damaged and the walk ends with that member.
TEST(LhaReader, HeaderSizeShorterThanItsExtendedHeadersEndsTheWalk) {
  for (unsigned level : {2u, 3u}) {
    Member good;
    good.level = level;
    good.ext = {{0x01, "GOOD"}};
    good.orig = good.packed = 4;
    good.time = kUnix2021;
    Member bad = good;
    bad.ext = {{0x01, "BAD"}};
    const int badHeader = static_cast<int>(MakeMember(bad).size() - bad.packed);
    // One byte short, and a header size of 1.
    for (int delta : {-1, 1 - badHeader}) {
      SCOPED_TRACE(std::to_string(level) + " " + std::to_string(delta));
      bad.headerSizeDelta = delta;
      arv::Archive& cat = ReadBytes(MakeMember(good) + MakeMember(bad) + MakeLha({good}));
      EXPECT_TRUE(cat.IsDamaged());
      ASSERT_EQ(cat.count, 2);
      EXPECT_EQ(cat.Entry(1).name, "GOOD");
      EXPECT_EQ(cat.Entry(2).name, "BAD");
    }
  }
}

// Extended headers are read up to 4 KB: a directory of 300 bytes is part of
// the name, one of 5000 bytes (more than any name holds) is stepped over.
TEST(LhaReader, LongExtendedHeaders) {
  const Ext big{0x02, std::string(300, 'd') + "\xFF"};
  const Ext huge{0x02, std::string(5000, 'h') + "\xFF"};
  Member m2;
  m2.ext = {{0x00, kCrcExt}, big, {0x01, "AFTER.TXT"}};
  m2.orig = m2.packed = 3;
  Member m1;
  m1.level = 1;
  m1.name = "ONE.TXT";
  m1.ext = {huge, {0x02, "SHORT\xFF"}};
  m1.orig = m1.packed = 3;
  Member last;
  last.ext = {{0x01, "LAST"}, huge};
  arv::Archive& cat = ReadBytes(MakeLha({m2, m1, last}));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(FullName(cat.Entry(1)), std::string(300, 'd') + "\\AFTER.TXT");
  EXPECT_EQ(FullName(cat.Entry(2)), "SHORT\\ONE.TXT");
  EXPECT_EQ(cat.Entry(2).packedSize, 3);
  EXPECT_EQ(FullName(cat.Entry(3)), "\\LAST");
}

TEST(LhaReader, Level2HeaderOfAMultipleOf256BytesEndsTheArchive) {
  Member first;
  first.ext = {{0x01, "FIRST"}};
  first.orig = first.packed = 2;
  Member m;
  m.ext = {{0x01, "HIDDEN"}, {0x00, std::string(256 - 26 - 9 - 3, 'p')}};
  m.orig = m.packed = 2;
  std::string second = MakeMember(m);
  ASSERT_EQ(static_cast<unsigned char>(second[0]), 0);
  ASSERT_EQ(static_cast<unsigned char>(second[1]), 1);
  arv::Archive& cat = ReadBytes(MakeMember(first) + second + std::string(1, '\0'));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "FIRST");
}

// Damaged headers: each case marks the archive damaged, stops the walk
// (the good member after it is not listed) and keeps what came before.
TEST(LhaReader, DamagedHeadersStopTheWalk) {
  Member good;
  good.ext = {{0x01, "GOOD"}};
  good.orig = good.packed = 4;
  good.time = kUnix2021;
  auto level0 = [](std::uint32_t storedPacked, std::uint32_t orig) {
    Member m;
    m.level = 0;
    m.name = "BAD";
    m.orig = orig;
    m.packed = 0;
    m.storedPacked = storedPacked;
    return m;
  };
  Member negPacked2 = good;
  negPacked2.storedPacked = 0xFFFFFF00;  // would lead back before the header
  Member huge2 = good;
  huge2.storedPacked = 0x7FFFFFF0;
  Member extOverPacked;
  extOverPacked.level = 1;
  extOverPacked.name = "BAD";
  extOverPacked.ext = {{0x02, "DOCS\xFF"}};
  extOverPacked.storedPacked = 4;  // less than its extended headers
  // Sizes are unsigned 32-bit values: one that would lead back before the
  // header runs past the end of the file instead. The member is listed
  // with it, as lha lists a member the end of the file cuts (such members
  // were rejected once), and the walk ends there. A level 1 member whose
  // extended headers are longer than its compressed size is rejected.
  struct Case {
    const char* what;
    std::string bad;
    int count;
    arv::DamageReason reason;
  } cases[] = {
      {"a compressed size of almost 4 GiB, level 0", MakeMember(level0(0xFFFFFFF0, 0)), 2,
       arv::DamageReason::kTruncated},
      {"a compressed size of almost 4 GiB, level 2", MakeMember(negPacked2), 2, arv::DamageReason::kTruncated},
      {"compressed size beyond the file", MakeMember(huge2), 2, arv::DamageReason::kTruncated},
      {"level 1 extended headers beyond the compressed size", MakeMember(extOverPacked), 1,
       arv::DamageReason::kOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(MakeMember(good) + c.bad + MakeLha({good}));
    EXPECT_EQ(cat.damage.reason, c.reason);
    EXPECT_EQ(cat.count, c.count);
    EXPECT_EQ(cat.Entry(1).name, "GOOD");
  }
  // The sizes are unsigned: an original size of 2 GiB is a size, but one
  // without packed data is rejected, and the walk goes on after it.
  arv::Archive& cat = ReadBytes(MakeMember(good) + MakeMember(level0(0, 0x80000000)) + MakeLha({good}));
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(arvtest::EntryNames(cat), "GOOD GOOD ");
}

// Extended-header chains end on every input: a size too small to hold the
// type byte, or one that reaches the end of the file, marks the archive
// damaged and ends the walk; a long chain of small headers is read through.
TEST(LhaReader, ExtendedHeaderChainsTerminate) {
  Member good;
  good.ext = {{0x01, "GOOD"}};
  good.orig = good.packed = 4;
  good.time = kUnix2021;
  std::string prefix = MakeMember(good);
  // Sizes that cannot hold their own type byte, and at level 3 one of 32 bits
  // that reaches far beyond the file.
  // A header that reaches beyond the file is a header the file ends
  // inside: its member is not listed (it was once, as far as it was read).
  struct Case {
    unsigned level;
    std::uint32_t size;
    int count;
  } cases[] = {{1, 1, 2}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}, {3, 1, 2}, {3, 4, 2}, {3, 0xFFFFFFFF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.size));
    Member m;
    m.level = c.level;
    m.name = "BAD";
    m.ext = {{0x01, "BAD"}};
    std::string s = MakeMember(m);
    // The size field of the first extended header sits just before the type.
    const std::size_t width = c.level == 3 ? 4 : 2;
    std::size_t at = s.find("\x01" "BAD", c.level == 1 ? 25 : 24) - width;
    for (std::size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>(c.size >> (8 * i));
    arv::Archive& cat = ReadBytes(prefix + s + MakeLha({good}));
    EXPECT_TRUE(cat.IsDamaged());
    EXPECT_EQ(cat.count, c.count);  // the member read so far, then nothing
    EXPECT_EQ(cat.Entry(1).name, "GOOD");
  }
  // A size that reaches the end of the file.
  Member cut;
  cut.ext = {{0x01, "CUT"}};
  std::string s = MakeMember(cut);
  arv::Archive& c1 = ReadBytes(prefix + s.substr(0, s.size() - 6));
  EXPECT_EQ(c1.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_EQ(c1.damage.offset, static_cast<std::int64_t>(prefix.size()) + 24);  // at its first extended header
  EXPECT_EQ(arvtest::EntryNames(c1), "GOOD ");

  // Twenty thousand 3-byte headers before the name.
  Member many;
  many.ext.assign(20000, Ext{0x55, ""});
  many.ext.push_back({0x01, "MANY"});
  many.orig = many.packed = 2;
  arv::Archive& c2 = ReadBytes(MakeLha({many, good}));
  EXPECT_FALSE(c2.IsDamaged());
  ASSERT_EQ(c2.count, 2);
  EXPECT_EQ(c2.Entry(1).name, "MANY");
  EXPECT_EQ(c2.Entry(2).name, "GOOD");
}

TEST(LhaReader, SelfExtractingForms) {
  Member m;
  m.level = 1;
  m.name = "IN.TXT";
  m.orig = m.packed = 5;
  m.time = kDos2021;
  std::string archive = MakeLha({m});
  struct Case {
    const char* what;
    std::string stub;
    arv::FormatId formatId;
  } cases[] = {
      // A stub program that names itself at offset 5, archive at 1263.
      {"$LHarc stub", std::string("\xEB\x0E\x90\x00\x00$LHarc", 11) + std::string(1263 - 11, 'S'), arv::FormatId::kLha},
      // An executable image of 100 bytes, the archive at a known stub length.
      {"table offset", Bytes().str("MZ").u16(100).u16(1).zeros(1295 - 6).str(), arv::FormatId::kLha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(c.stub + archive);
    EXPECT_EQ(cat.formatId, c.formatId);
    EXPECT_EQ(cat.dataOffset, static_cast<arv::i32>(c.stub.size()));
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).name, "IN.TXT");
    EXPECT_EQ(cat.archiverName, "LHA v2");
  }
  // LArc after its marker at 533.
  m.method = "-lzs-";
  std::string larc = std::string(533, '\0') + "LARC" + std::string(594 - 537, '\0') + MakeLha({m});
  arv::Archive& cat = ReadBytes(larc);
  EXPECT_EQ(cat.formatId, arv::FormatId::kLarc);
  EXPECT_EQ(cat.dataOffset, 594);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.archiverName, "LArc");
}

// PMarc, the CP/M and MSX archiver of the -pm methods, wrote level 0 and 2
// headers. Its archives are identified by that header once none of the
// other rules has matched, and are named PMarc whether or not they carry
// dates (machines without a clock wrote none).
TEST(LhaReader, PmarcArchives) {
  auto member = [](std::string method, unsigned level, std::uint32_t time, std::string name = "FILE.DAT") {
    Member m;
    m.method = method;
    m.level = level;
    m.name = name;
    m.ext = {{0x01, name}};
    m.orig = m.packed = 8;
    m.time = time;
    return m;
  };
  struct Case {
    const char* what;
    std::vector<Member> members;
  } archives[] = {
      {"level 0, -pm0- and -pm2-", {member("-pm0-", 0, kDos2021), member("-pm2-", 0, 0)}},
      {"level 0, -pm1-, no dates", {member("-pm1-", 0, 0)}},
      {"level 2, -pm2-", {member("-pm2-", 2, kUnix2021), member("-pm0-", 2, kUnix2021)}},
  };
  for (const Case& c : archives) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(MakeLha(c.members));
    EXPECT_EQ(cat.formatId, arv::FormatId::kPmarc);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.count, c.members.size());
    EXPECT_EQ(cat.archiverName, "PMarc");
    EXPECT_EQ(cat.resultCode, 70);
  }
  EXPECT_NE(arvtest::ListBytes(MakeLha({member("-pm2-", 0, kDos2021)})).find("(PMarc Archive)"), std::string::npos);
  // After the image of an executable in which the stub tables find nothing.
  arv::Archive& sfx =
      ReadBytes(Bytes().str("MZ").u16(100).u16(1).zeros(94).str() + MakeLha({member("-pm0-", 0, kDos2021)}));
  EXPECT_EQ(sfx.formatId, arv::FormatId::kPmarc);
  EXPECT_EQ(sfx.dataOffset, 100);
  ASSERT_EQ(sfx.count, 1);
  EXPECT_EQ(sfx.Entry(1).name, "FILE.DAT");

  // What merely looks like it is not PMarc. A header size of 0x1F (a level
  // 0 name of 9 characters) is what compress files start with, and the
  // older rule keeps it.
  struct Other {
    const char* what;
    std::string bytes;
    arv::FormatId formatId;
  } others[] = {
      {"text holding -pm", "  -pm2- is the method of the archiver; level 0 or 2 headers.\r\n", arv::FormatId::kAsciiText},
      {"text with a NUL after -pm", "  -pm2- method\0 and more text of the note"s, arv::FormatId::kNone},
      {"level 1", MakeLha({member("-pm2-", 1, kDos2021)}), arv::FormatId::kNone},
      {"method -pm3-", MakeLha({member("-pm3-", 0, kDos2021)}), arv::FormatId::kNone},
      {"method -pms-", MakeLha({member("-pms-", 0, kDos2021)}), arv::FormatId::kNone},
      {"method -pm2x", MakeLha({member("-pm2x", 0, kDos2021)}), arv::FormatId::kNone},
      {"header size 0x1F", MakeLha({member("-pm0-", 0, kDos2021, "HELLO.TXT")}), arv::FormatId::kCompress},
  };
  for (const Other& c : others) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadBytes(c.bytes).formatId, c.formatId);
  }
}

TEST(LhaReader, UnixArchiversNamesAndTimes) {
  // Level 2 from a Unix archiver (OS id "U"): a name valid as UTF-8 beyond
  // ASCII is a UTF-8 name; from MS-DOS ("M") the same bytes are code page.
  // Unix times after 2038 are dates.
  Member unix;
  unix.ext = {{0x01, "na\xC3\xAFve.txt"}};
  unix.orig = unix.packed = 4;
  unix.time = 0x80000000u;
  Member dos = unix;
  dos.os = 'M';
  arv::Archive& cat = ReadBytes(MakeLha({unix, dos}), {"-z0"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_TRUE(cat.Entry(1).utf8);
  EXPECT_FALSE(cat.Entry(2).utf8);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(2038, 1, 19, 3, 14, 8));
}

}  // namespace
