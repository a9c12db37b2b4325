#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

struct Ext {
  unsigned type;
  std::string data;
};

struct Member {
  unsigned level = 2;
  std::string method = "-lh5-";
  std::string name;       // levels 0 and 1: the name in the fixed header
  std::vector<Ext> ext;   // levels 1 and 2, in file order
  std::uint32_t orig = 0, packed = 0, time = 0, crc = 0;
  unsigned attr = 0x20;
  std::uint32_t storedPacked = 0xFFFFFFFF;  // overrides the compressed size field
};

// One member as the header levels lay it out, followed by its data.
std::string MakeMember(const Member& m) {
  Bytes chain;
  std::uint32_t extTotal = 0;
  for (const Ext& e : m.ext) {
    unsigned size = static_cast<unsigned>(e.data.size()) + 3;
    chain.u16(size).u8(e.type).str(e.data);
    extTotal += size;
  }
  chain.u16(0);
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
    if (m.level == 1) h.u8('U').str(chain.str());
  } else {
    unsigned size = 22 + 2 + static_cast<unsigned>(chain.size());
    h.u16(size).str(m.method).u32(packed).u32(m.orig).u32(m.time).u8(m.attr).u8(m.level)
        .u16(m.crc).u8('U').str(chain.str());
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
      {"lha/level0.lzh", "LHA v3", rows(903)},       // -lh5- and -lhd-
      {"lha/level1.lzh", "LHA v3", rows(904)},       // -lh6-
      {"lha/level2.lzh", "Unix LHA v3", rows(904)},  // -lh7-, Unix times
      {"lha/stored.lzh", "LHA v1", {{"\\a.txt", 12, 12, 0x9778}, {"docs\\nums.txt", 1892, 1892, 0xDFA2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Catalog& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0"});
    EXPECT_FALSE(cat.damaged);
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
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("lha/level2.lzh"), "-z0"});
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
      {{crc, name, {0x02, "docs"}}, "\\readme.txt"},      // no trailing separator: dropped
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
    arv::Catalog& cat = ReadBytes(MakeLha({m, m}), {"-z0"});
    SCOPED_TRACE(c.expected);
    EXPECT_FALSE(cat.damaged);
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
  arv::Catalog& cat = ReadBytes(MakeLha({m}), {"-z5"});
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
      {{dir, perm, {0x01, "OTHER.TXT"}}, "DOCS\\README.TXT"},
      {{perm, owner, stamp}, "\\README.TXT"},
      {{crc, {0x02, "DOCS"}}, "\\README.TXT"},  // no trailing separator: dropped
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
    arv::Catalog& cat = ReadBytes(MakeLha({m, next}));
    EXPECT_FALSE(cat.damaged);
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
  arv::Catalog& cat = ReadBytes(MakeLha({a, b}));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).path, "\\");
  EXPECT_EQ(cat.Entry(1).name, "docs/a b.txt");
  EXPECT_EQ(cat.Entry(2).path, "DOCS\\");
  EXPECT_EQ(cat.Entry(2).name, "B.TXT");
  // Bytes after the CRC within the header size are skipped.
  std::string hdr = MakeMember(a);
  std::string padded = hdr.substr(0, 24 + a.name.size()) + "ZZZ" + hdr.substr(24 + a.name.size());
  padded[0] = static_cast<char>(padded[0] + 3);
  arv::Catalog& c2 = ReadBytes(padded + MakeLha({b}));
  EXPECT_FALSE(c2.damaged);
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
    arv::Catalog& cat = ReadBytes(MakeLha(c.members));
    EXPECT_EQ(cat.formatId, c.formatId);
    EXPECT_FALSE(cat.damaged);
    EXPECT_EQ(cat.count, c.members.size());
    EXPECT_EQ(cat.archiverName, c.archiver);
    EXPECT_EQ(cat.resultCode, c.code);
  }
  // No date at all shows as no date.
  EXPECT_EQ(ReadBytes(MakeLha({member("-lh5-", 1, 0)})).Entry(1).time, -1);
}

TEST(LhaReader, HeaderLevelAboveTwoIsReadAsTwoAndMarksDamage) {
  Member m;
  m.level = 3;
  m.ext = {{0x01, "X.DAT"}};
  m.orig = m.packed = 4;
  m.time = kUnix2021;
  Member after = m;
  after.level = 2;
  after.ext = {{0x01, "Y.DAT"}};
  arv::Catalog& cat = ReadBytes(MakeLha({m, after}));
  EXPECT_TRUE(cat.damaged);
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "X.DAT");
  EXPECT_EQ(cat.Entry(2).name, "Y.DAT");
  EXPECT_EQ(cat.archiverName, "LHA v2");  // the level is forgotten
}

TEST(LhaReader, LongExtendedHeadersAreSkipped) {
  const Ext big{0x02, std::string(300, 'd') + "\xFF"};
  Member m2;
  m2.ext = {{0x00, kCrcExt}, big, {0x01, "AFTER.TXT"}};
  m2.orig = m2.packed = 3;
  Member m1;
  m1.level = 1;
  m1.name = "ONE.TXT";
  m1.ext = {big, {0x02, "SHORT\xFF"}};
  m1.orig = m1.packed = 3;
  Member last;
  last.ext = {{0x01, "LAST"}};
  arv::Catalog& cat = ReadBytes(MakeLha({m2, m1, last}));
  EXPECT_FALSE(cat.damaged);
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(FullName(cat.Entry(1)), "\\AFTER.TXT");  // the long directory gives no text
  EXPECT_EQ(FullName(cat.Entry(2)), "SHORT\\ONE.TXT");
  EXPECT_EQ(cat.Entry(2).packedSize, 3);
  EXPECT_EQ(cat.Entry(3).name, "LAST");
}

// The first byte is the low byte of the header size at level 2: a header of
// 256 bytes reads as the end of the archive.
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
  arv::Catalog& cat = ReadBytes(MakeMember(first) + second + std::string(1, '\0'));
  EXPECT_FALSE(cat.damaged);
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
  struct Case {
    const char* what;
    std::string bad;
  } cases[] = {
      {"negative compressed size, level 0", MakeMember(level0(0xFFFFFFF0, 0))},
      {"negative original size", MakeMember(level0(0, 0x80000000))},
      {"negative compressed size, level 2", MakeMember(negPacked2)},
      {"compressed size beyond the file", MakeMember(huge2)},
      {"level 1 extended headers beyond the compressed size", MakeMember(extOverPacked)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Catalog& cat = ReadBytes(MakeMember(good) + c.bad + MakeLha({good}));
    EXPECT_TRUE(cat.damaged);
    EXPECT_EQ(cat.count, 1);  // the damaged member is rejected
    EXPECT_EQ(cat.Entry(1).name, "GOOD");
  }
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
  for (unsigned size : {1u, 2u}) {
    SCOPED_TRACE(size);
    for (unsigned level : {1u, 2u}) {
      Member m;
      m.level = level;
      m.name = "BAD";
      m.ext = {{0x01, "BAD"}};
      std::string s = MakeMember(m);
      // The size word of the first extended header sits 2 bytes before the type.
      std::size_t at = s.find("\x01" "BAD", level == 1 ? 25 : 24) - 2;
      s[at] = static_cast<char>(size);
      arv::Catalog& cat = ReadBytes(prefix + s + MakeLha({good}));
      EXPECT_TRUE(cat.damaged);
      EXPECT_EQ(cat.count, 2);  // the member read so far, then nothing
      EXPECT_EQ(cat.Entry(1).name, "GOOD");
    }
  }
  // A size that reaches the end of the file.
  Member cut;
  cut.ext = {{0x01, "CUT"}};
  std::string s = MakeMember(cut);
  arv::Catalog& c1 = ReadBytes(prefix + s.substr(0, s.size() - 6));
  EXPECT_TRUE(c1.damaged);
  EXPECT_EQ(c1.Entry(1).name, "GOOD");

  // Twenty thousand 3-byte headers before the name.
  Member many;
  many.ext.assign(20000, Ext{0x55, ""});
  many.ext.push_back({0x01, "MANY"});
  many.orig = many.packed = 2;
  arv::Catalog& c2 = ReadBytes(MakeLha({many, good}));
  EXPECT_FALSE(c2.damaged);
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
    arv::Catalog& cat = ReadBytes(c.stub + archive);
    EXPECT_EQ(cat.formatId, c.formatId);
    EXPECT_EQ(cat.dataOffset, static_cast<arv::i32>(c.stub.size()));
    EXPECT_FALSE(cat.damaged);
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).name, "IN.TXT");
    EXPECT_EQ(cat.archiverName, "LHA v2");
  }
  // LArc after its marker at 533.
  m.method = "-lzs-";
  std::string larc = std::string(533, '\0') + "LARC" + std::string(594 - 537, '\0') + MakeLha({m});
  arv::Catalog& cat = ReadBytes(larc);
  EXPECT_EQ(cat.formatId, arv::FormatId::kLarc);
  EXPECT_EQ(cat.dataOffset, 594);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.archiverName, "LArc");
}

}  // namespace
