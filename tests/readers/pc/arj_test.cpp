#include <gtest/gtest.h>

#include "common/text.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

struct Member {
  std::string name{};
  std::uint32_t orig = 0, packed = 0, crc = 0, time = 0;
  unsigned host = 0, flags = 0, type = 0, mode = 0x20, minVersion = 1;
  unsigned firstSize = 30;  // 34 is the standard size with flag 0x08
  std::string comment{};
  unsigned padding = 0;  // bytes the basic header holds beyond name and comment
};

// A basic header: id, size, the first header (firstSize bytes from offset
// 4), name, comment, then header CRC and extended header size.
std::string ArjHeader(const std::string& first, const std::string& name, const std::string& comment,
                      unsigned padding) {
  Bytes rest;
  rest.str(first).str(name).u8(0).str(comment).u8(0).zeros(padding);
  Bytes h;
  h.u8(0x60).u8(0xEA).u16(static_cast<unsigned>(rest.size())).str(rest).u32(0).u16(0);
  return h;
}

std::string FileHeader(const Member& m) {
  Bytes first;
  first.u8(m.firstSize).u8(11).u8(m.minVersion).u8(m.host).u8(m.flags).u8(0).u8(m.type).u8(0)
      .u32(m.time).u32(m.packed).u32(m.orig).u32(m.crc).u16(0).u16(m.mode).u16(0);
  if (m.flags & 0x08) first.u32(0x12345678);  // extended file position
  std::string f = first;
  f.resize(m.firstSize, '\0');
  return ArjHeader(f, m.name, m.comment, m.padding) + std::string(m.packed, 'd');
}

struct Main {
  std::uint32_t time = 0;
  unsigned host = 0, flags = 0, securityLength = 0, firstSize = 30;
  std::string comment{};
};

std::string MakeArj(const std::vector<Member>& members, const Main& main = Main()) {
  Bytes first;
  first.u8(main.firstSize).u8(11).u8(1).u8(main.host).u8(main.flags).u8(0).u8(2).u8(0).u32(main.time)
      .u32(main.time).u32(0).u32(0).u16(0).u16(main.securityLength).u8(0).u8(0);
  std::string f = first;
  f.resize(main.firstSize, '\0');
  std::string s = ArjHeader(f, "TEST.ARJ", main.comment, 0);
  for (const Member& m : members) s += FileHeader(m);
  return s + std::string("\x60\xEA\0\0", 4);
}

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("pc/arj/" + name)); }

std::uint32_t Time(const arv::CatalogEntry& e) { return static_cast<std::uint32_t>(e.time); }
std::uint32_t Crc(const arv::CatalogEntry& e) { return static_cast<std::uint32_t>(e.crc); }

// The fixtures were made by arj 3.10 on Linux (make.sh); the expected values
// are those "arj v" and "lsar -L" list for them. Their times are Unix
// seconds, shown in UTC with zone 0 (DOS times keep even seconds).
TEST(ArjReader, RealUnixArchive) {
  arv::Archive& cat = ReadBytes(Fixture("plain.arj"), {"-z0"});
  ASSERT_EQ(cat.count, 3);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.archiverName, "ARJ v1");
  EXPECT_EQ(cat.resultCode, 20);
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  EXPECT_FALSE(cat.status.Has(arv::Status::kAuthenticity));
  // "Archive created: 2026-12-20 21:22:58" in the main header.
  EXPECT_EQ(static_cast<std::uint32_t>(cat.ArchiveTime()), DosTime(2026, 12, 20, 21, 22, 58));
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(a.path + a.name, "\\a.txt");
  EXPECT_EQ(a.origSize, 12);
  EXPECT_EQ(a.packedSize, 12);
  EXPECT_EQ(Crc(a), 0xAF083B2Du);
  EXPECT_EQ(Time(a), DosTime(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(a.hostOs, arv::HostOs::kUnix);
  EXPECT_EQ(a.attr, arv::atReadable);  // -rw-r--r--
  const arv::CatalogEntry& t = cat.Entry(2);
  EXPECT_EQ(t.name, "text.txt");
  EXPECT_EQ(t.origSize, 1350);
  EXPECT_EQ(t.packedSize, 132);
  EXPECT_EQ(Crc(t), 0x56FE10A9u);
  EXPECT_EQ(Time(t), DosTime(1995, 3, 7, 13, 5, 8));
  const arv::CatalogEntry& r = cat.Entry(3);
  EXPECT_EQ(r.name, "run.sh");
  EXPECT_EQ(Crc(r), 0xB2E6A2BCu);
  EXPECT_EQ(Time(r), DosTime(2001, 1, 2, 3, 4, 6));
  EXPECT_EQ(r.attr, arv::atReadable | arv::atExecutable);  // -rwxr-xr-x

  // Unix times move with the zone.
  arv::Archive& west = ReadBytes(Fixture("plain.arj"), {"-z5"});
  EXPECT_EQ(Time(west.Entry(1)), DosTime(1999, 12, 31, 18, 59, 58));
  EXPECT_EQ(static_cast<std::uint32_t>(west.ArchiveTime()), DosTime(2026, 12, 20, 16, 22, 58));
}

TEST(ArjReader, RealArchiveListingAndComment) {
  std::string file = arvtest::FixturePath("pc/arj/plain.arj");
  arvtest::RunResult raw = arvtest::RunArv({file, "-mx"});
  EXPECT_NE(raw.out.find("(ARJ v1 Archive)"), std::string::npos) << raw.out;
  EXPECT_NE(raw.out.find(arvtest::Crlf("0000000c 0000000c 0000 279fbf7d af083b2d \\a.txt\n"
                                       "00000546 00000084 0000 1e6768a4 56fe10a9 \\text.txt\n"
                                       "00000013 00000013 0000 2a221883 b2e6a2bc \\run.sh\n")),
            std::string::npos)
      << raw.out;
  arvtest::RunResult plain = arvtest::RunArv({file});
  EXPECT_NE(plain.out.find("        12          12  1.000  12-31-1999 11:59:58p  a.txt\r\n"), std::string::npos)
      << plain.out;
  EXPECT_NE(plain.out.find("      1381         163  0.118  12-20-2026 09:22:58p     3 Files.\r\n"), std::string::npos);
  EXPECT_EQ(plain.out.find("An archive comment"), std::string::npos);
  arvtest::RunResult vc = arvtest::RunArv({file, "-vc"});
  EXPECT_NE(vc.out.find("\r\nAn archive comment\r\nwith a second line\r\n"), std::string::npos) << vc.out;
}

// arj keeps paths longer than 255 bytes in its basic header: the path of
// longpath.arj is 259 bytes.
TEST(ArjReader, LongPathsAreWhole) {
  arv::Archive& cat = ReadBytes(Fixture("longpath.arj"));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).path,
            std::string(80, 'd') + "\\" + std::string(80, 'e') + "\\" + std::string(80, 'f') + "\\");
  EXPECT_EQ(cat.Entry(1).name, "long-name-16.txt");
  EXPECT_EQ(cat.Entry(1).origSize, 16);
}

TEST(ArjReader, RealGarbledDirectoryAndVolumeArchives) {
  arv::Archive& g = ReadBytes(Fixture("garbled.arj"), {"-z0"});
  ASSERT_EQ(g.count, 2);
  EXPECT_EQ(g.Entry(1).attr & arv::atEncrypted, 0);
  EXPECT_EQ(g.Entry(2).name, "s.txt");
  EXPECT_EQ(g.Entry(2).attr & arv::atEncrypted, arv::atEncrypted);
  EXPECT_EQ(g.Entry(2).origSize, 11);
  EXPECT_EQ(g.Entry(2).packedSize, 20);
  EXPECT_EQ(Time(g.Entry(2)), DosTime(2003, 4, 5, 6, 7, 8));
  EXPECT_TRUE(g.status.Has(arv::Status::kPassworded));

  arv::Archive& d = ReadBytes(Fixture("dirs.arj"), {"-z0"});
  ASSERT_EQ(d.count, 3);
  EXPECT_EQ(d.archiverName, "ARJ v3");  // directories need version 3
  EXPECT_EQ(d.Entry(1).path, "docs\\sub\\");
  EXPECT_EQ(d.Entry(1).name, "deep.txt");
  EXPECT_EQ(d.Entry(1).attr, arv::atReadable | arv::atReadOnly);  // -r--r--r--
  EXPECT_EQ(Crc(d.Entry(1)), 0x279EB882u);
  EXPECT_EQ(d.Entry(2).path + d.Entry(2).name, "docs\\readme.txt");
  EXPECT_EQ(d.Entry(3).path + d.Entry(3).name, "docs\\sub");
  EXPECT_EQ(d.Entry(3).attr, arv::atReadable | arv::atExecutable | arv::atDirectory);  // drwxr-xr-x
  EXPECT_EQ(d.Entry(3).origSize, 0);
  EXPECT_EQ(Time(d.Entry(3)), DosTime(2010, 6, 15, 12, 0, 0));

  // big.txt is split: 895 bytes (509 packed) in the first volume, marked
  // to continue, and 1145 (634 packed) in the second.
  arv::Archive& v1 = ReadBytes(Fixture("vol.arj"), {"-z0"});
  ASSERT_EQ(v1.count, 2);
  EXPECT_TRUE(v1.status.Has(arv::Status::kMultiVolume));
  EXPECT_EQ(v1.Entry(1).attr & arv::atContinued, 0);
  EXPECT_EQ(v1.Entry(2).name, "big.txt");
  EXPECT_EQ(v1.Entry(2).attr & arv::atContinued, arv::atContinued);
  EXPECT_EQ(v1.Entry(2).origSize, 895);
  EXPECT_EQ(v1.Entry(2).packedSize, 509);
  EXPECT_EQ(Time(v1.Entry(2)), DosTime(2012, 2, 29, 10, 20, 30));
  arv::Archive& v2 = ReadBytes(Fixture("vol.a01"), {"-z0"});
  ASSERT_EQ(v2.count, 2);
  EXPECT_EQ(v2.Entry(1).name, "big.txt");
  EXPECT_EQ(v2.Entry(1).origSize, 1145);
  EXPECT_EQ(v2.Entry(1).packedSize, 634);
  EXPECT_EQ(Crc(v2.Entry(1)), 0x83E83ED3u);
  EXPECT_EQ(v2.Entry(2).name, "s.txt");
  std::string note = "\xFE This file is part of a multipartite archive.";
  EXPECT_NE(arvtest::RunArv({arvtest::FixturePath("pc/arj/vol.arj")}).out.find(note), std::string::npos);
}

TEST(ArjReader, RealArchiveWithRecoveryData) {
  // arj -hk puts its recovery record (starting "PSig") right after the
  // end-of-archive header; it holds no member and is no damage.
  arv::Archive& cat = ReadBytes(Fixture("protect.arj"));
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "a.txt");
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.archiverName, "ARJ v1");
}

TEST(ArjReader, RealDosArchiveKeepsDosValues) {
  // Made in ARJ/DOS compatibility mode: host DOS, DOS times and attributes.
  // The zone does not move them.
  arv::Archive& cat = ReadBytes(Fixture("dos.arj"), {"-z5"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.ArchiveTime()), DosTime(2026, 12, 20, 21, 22, 58));
  EXPECT_EQ(cat.Entry(1).hostOs, arv::HostOs::kDos);
  EXPECT_EQ(cat.Entry(1).attr, arv::atArchive);
  EXPECT_EQ(Time(cat.Entry(1)), DosTime(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(Crc(cat.Entry(1)), 0xAF083B2Du);
  EXPECT_EQ(Time(cat.Entry(2)), DosTime(1995, 3, 7, 13, 5, 8));
  EXPECT_EQ(cat.Entry(2).packedSize, 132);
}

TEST(ArjReader, NameFollowsTheFirstHeaderWhateverItsSize) {
  struct Case {
    unsigned firstSize, flags;
  } cases[] = {{30, 0}, {34, 0x08}, {46, 0}, {50, 0x08}, {34, 0}};
  for (const Case& c : cases) {
    Member a{"DIR/FIRST.TXT", 10, 4, 0x11111111, DosTime(1994, 5, 6, 7, 8, 10)};
    a.firstSize = c.firstSize;
    a.flags = c.flags;
    a.comment = "a file comment";
    Member b{"SECOND.TXT", 3, 3, 0x22222222, DosTime(1996, 1, 1, 0, 0, 0)};
    b.firstSize = c.firstSize;
    for (unsigned mainSize : {30u, 34u}) {
      Main m;
      m.firstSize = mainSize;
      m.comment = "main comment";
      arv::Archive& cat = ReadBytes(MakeArj({a, b}, m));
      ASSERT_EQ(cat.count, 2) << c.firstSize << " " << mainSize;
      EXPECT_EQ(cat.Entry(1).path + cat.Entry(1).name, "DIR\\FIRST.TXT") << c.firstSize;
      EXPECT_EQ(cat.Entry(1).origSize, 10);
      EXPECT_EQ(Crc(cat.Entry(1)), 0x11111111u);
      EXPECT_EQ(cat.Entry(2).name, "SECOND.TXT") << c.firstSize;
      EXPECT_EQ(Time(cat.Entry(2)), DosTime(1996, 1, 1, 0, 0, 0));
      EXPECT_FALSE(cat.IsDamaged());
    }
  }
  // The walk takes the basic header size, also where it holds more than
  // the name and the comment.
  Member padded{"PADDED", 1, 1, 0, 0};
  padded.padding = 5;
  arv::Archive& cat = ReadBytes(MakeArj({padded, Member{"AFTER", 2, 2, 0, 0}}));
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, "AFTER");
}

TEST(ArjReader, FlagsTypesAndHosts) {
  Member m{"ALL.TXT", 5, 5, 0, 0};
  m.mode = 0x21;  // DOS: archive, read-only
  m.flags = 0x01 | 0x04 | 0x20;
  m.type = 1;
  Member plain{"NONE.BIN", 5, 5, 0, 0};
  plain.mode = 0x02;  // hidden
  arv::Archive& c1 = ReadBytes(MakeArj({m, plain}));
  ASSERT_EQ(c1.count, 2);
  EXPECT_EQ(c1.Entry(1).attr, 0x21 | arv::atEncrypted | arv::atContinued | arv::atBackup | arv::atText);
  EXPECT_EQ(c1.Entry(2).attr, arv::atHidden);
  EXPECT_TRUE(c1.status.Has(arv::Status::kPassworded));
  EXPECT_TRUE(c1.status.Has(arv::Status::kMultiVolume));

  // Unix modes, with the flag and type marks on top.
  struct ModeCase {
    unsigned mode, type, flags;
    unsigned attr;
  } modes[] = {
      {0x11A4 /* rw-r--r-- */, 0, 0, arv::atReadable},
      {0x1124 /* r--r--r-- */, 1, 0, arv::atReadable | arv::atReadOnly | arv::atText},
      {0x11ED /* rwxr-xr-x */, 0, 0x01, arv::atReadable | arv::atExecutable | arv::atEncrypted},
      {0x21ED, 3, 0, arv::atReadable | arv::atExecutable | arv::atDirectory},
  };
  for (const ModeCase& mc : modes) {
    Member u{"U", 1, 1, 0, 0};
    u.host = 2;
    u.mode = mc.mode;
    u.type = mc.type;
    u.flags = mc.flags;
    arv::Archive& c = ReadBytes(MakeArj({u}));
    ASSERT_EQ(c.count, 1);
    EXPECT_EQ(c.Entry(1).attr, mc.attr) << std::hex << mc.mode;
  }

  // The host byte as ARJ numbers it (0 MS-DOS, 1 PRIMOS, 2 UNIX, 3 AMIGA,
  // 4 MAC-OS, 5 OS/2, 6 APPLE GS, 7 ATARI ST, 8 NEXT, 9 VAX VMS), named as
  // the Host-OS column names it; the later Windows numbers have no name.
  const char* const names[] = {"DOS", "PRIMOS", "Unix", "Amiga", "Mac", "OS/2", "Apple GS",
                               "Atari ST", "Next", "VMS", "", "", ""};
  std::vector<Member> ms;
  for (unsigned h = 0; h < 13; ++h) {
    Member x{std::string(1, static_cast<char>('A' + h)), 1, 1, 0, 0};
    x.host = h;
    ms.push_back(x);
  }
  const std::string out = arvtest::ListBytes(MakeArj(ms), {"-vn+02h", "-mn"});
  for (unsigned h = 0; h < 13; ++h) {
    std::string line = std::string(1, static_cast<char>('A' + h)) + "  " + names[h];
    arv::TrimRight(line);
    EXPECT_NE(out.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  }
}

TEST(ArjReader, MainHeaderDateSecurityAndVersion) {
  Member v1{"A", 1, 1, 0, 0};
  Member v2{"B", 1, 1, 0, 0};
  v2.minVersion = 2;
  // A zero date keeps the file system's date of the archive file.
  arv::Archive& c1 = ReadBytes(MakeArj({v1}));
  EXPECT_EQ(c1.ArchiveTime(), 0x1C8E5A31);
  EXPECT_EQ(c1.archiverName, "ARJ v1");
  EXPECT_FALSE(c1.status.Has(arv::Status::kAuthenticity));

  Main dos;
  dos.time = DosTime(1997, 8, 9, 10, 11, 12);
  dos.securityLength = 0x40;
  // An envelope length without the secured flag (0x40) is no envelope:
  // arj 3.x writes 0x0021 there for -2d archives.
  EXPECT_FALSE(ReadBytes(MakeArj({v1}, dos)).status.Has(arv::Status::kAuthenticity));
  dos.flags = 0x40;
  arv::Archive& c2 = ReadBytes(MakeArj({v1, v2}, dos));
  EXPECT_EQ(static_cast<std::uint32_t>(c2.ArchiveTime()), DosTime(1997, 8, 9, 10, 11, 12));
  EXPECT_TRUE(c2.status.Has(arv::Status::kAuthenticity));
  EXPECT_EQ(c2.archiverName, "ARJ v2");
  EXPECT_NE(arvtest::ListBytes(MakeArj({v1}, dos)).find("\xFE This archive contains authentication information."),
            std::string::npos);

  // Made on Unix: the main header's date and the member's time are Unix
  // seconds (29 February 2000 00:00:00 UTC is 951782400).
  Main unix;
  unix.host = 2;
  unix.time = 951782400;
  Member u{"U", 1, 1, 0, 951782400 + 86400 + 3661};
  u.host = 2;
  arv::Archive& c3 = ReadBytes(MakeArj({u}, unix), {"-z0"});
  EXPECT_EQ(static_cast<std::uint32_t>(c3.ArchiveTime()), DosTime(2000, 2, 29, 0, 0, 0));
  EXPECT_EQ(Time(c3.Entry(1)), DosTime(2000, 3, 1, 1, 1, 0));
}

TEST(ArjReader, HostileSizesEndTheWalk) {
  // Compressed sizes read as negative numbers lead back to this header or
  // before the start of the file; the walk must end there.
  Member a{"A", 1, 1, 0, 0};
  Member after{"AFTER", 1, 1, 0, 0};
  std::string good = FileHeader(a);
  const std::uint32_t sizes[] = {static_cast<std::uint32_t>(-static_cast<std::int64_t>(FileHeader(Member{"BAD"}).size())),
                                 0xFFFFFF00u, 0x80000000u, 0xFFFFFFF8u /* -8: forward, inside the header */};
  for (std::uint32_t size : sizes) {
    std::string bad = FileHeader(Member{"BAD"});
    bad.replace(16, 4, Bytes().u32(size).str());
    std::string arj = MakeArj({a});
    arj.insert(arj.size() - 4, bad + FileHeader(after));
    arv::Archive& cat = ReadBytes(arj);
    EXPECT_TRUE(cat.IsDamaged()) << size;
    ASSERT_GE(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).name, "A");
  }
  // The end header ends the walk: what follows it (recovery data, another
  // archive, a gigabyte of anything) is not read.
  std::string arj = MakeArj({a}) + std::string(29, 'z') + FileHeader(Member{"LATE", 1, 1, 0, 0});
  arv::Archive& late = ReadBytes(arj);
  EXPECT_FALSE(late.IsDamaged());
  ASSERT_EQ(late.count, 1);
  EXPECT_EQ(late.Entry(1).name, "A");
}

TEST(ArjReader, SizesAndUnixTimesAreUnsigned) {
  Member big{"ZEROS.BIN", 0xA0000000u, 8, 0, 0x80000000u};
  big.host = 2;
  arv::Archive& cat = ReadBytes(MakeArj({big}), {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).origSize, 0xA0000000LL);
  EXPECT_EQ(Time(cat.Entry(1)), DosTime(2038, 1, 19, 3, 14, 8));
}

}  // namespace
