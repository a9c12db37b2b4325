#include <gtest/gtest.h>

#include <cstdio>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("tar/" + name)); }

void PutOctal(std::string& h, std::size_t at, std::size_t width, unsigned long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llo", static_cast<int>(width - 1), v);
  h.replace(at, width - 1, buf);
}

// A ustar header block as GNU tar writes it. sizeText, when given, is put
// into the size field as it stands (for sizes no real archive holds).
std::string TarHeader(const std::string& name, unsigned mode, unsigned long long size, unsigned mtime,
                      char type = '0', const std::string& sizeText = "") {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  PutOctal(h, 100, 8, mode);
  PutOctal(h, 108, 8, 0);
  PutOctal(h, 116, 8, 0);
  if (sizeText.empty()) PutOctal(h, 124, 12, size);
  else h.replace(124, sizeText.size(), sizeText);
  PutOctal(h, 136, 12, mtime);
  h[156] = type;
  h.replace(257, 8, std::string("ustar\0" "00", 8));
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06o", sum);
  h.replace(148, 7, std::string(buf, 6) + '\0');
  return h;
}

std::string Data(std::size_t n, char c = 'x') {
  std::string d(n, c);
  d.append((512 - n % 512) % 512, '\0');
  return d;
}

std::string EndBlocks() { return std::string(1024, '\0'); }

struct Expected {
  const char* fullName;
  int size;
  std::uint32_t time;
  arv::u16 attr;
  int crc;
};

void ExpectEntries(const arv::Catalog& cat, const std::vector<Expected>& want) {
  ASSERT_EQ(cat.count, want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
    SCOPED_TRACE(want[i].fullName);
    EXPECT_EQ(e.path + e.name, want[i].fullName);
    EXPECT_EQ(e.origSize, want[i].size);
    EXPECT_EQ(e.packedSize, want[i].size);
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), want[i].time);
    EXPECT_EQ(e.attr, want[i].attr);
    EXPECT_EQ(e.crc, want[i].crc);
    EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
  }
}

// The two archives GNU tar made from the same tree (make.sh). Names, sizes,
// modes and times are those `tar -tv` lists with TZ=UTC; the check values
// are the header checksums, which sum the header bytes.
TEST(TarReader, RealArchivesListAsTarDoes) {
  const std::uint32_t dirTime = DosTime(2000, 1, 1, 0, 0, 0);
  const arv::u16 rwx = 0xC000, rw = 0x8000, r = 0x8001, d = 0x0010;
  struct Case {
    const char* file;
    std::vector<int> crcs;
  };
  const Case cases[] = {
      {"ustar.tar", {0x107e, 0x11e6, 0x144b, 0x148a, 0x1256, 0x1693, 0x1659, 0x1446}},
      {"gnu.tar", {0xdbe, 0xf26, 0x118b, 0x11ca, 0xf96, 0x13d3, 0x1399, 0x1186}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string tar = Fixture(c.file);
    ASSERT_EQ(tar.size(), 10240u);  // GNU tar's default record
    arv::Catalog& cat = ReadBytes(tar, {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
    EXPECT_FALSE(cat.damaged);
    EXPECT_EQ(cat.archiverName, "Unix TAR");
    EXPECT_EQ(cat.resultCode, 53);
    EXPECT_FALSE(cat.TestFlags(arv::stCrc32));
    ExpectEntries(cat, {
                           {"tree\\", 0, dirTime, rwx | d, c.crcs[0]},
                           {"tree\\bin\\", 0, dirTime, rwx | d, c.crcs[1]},
                           {"tree\\bin\\run.sh", 18, DosTime(2020, 6, 15, 12, 0, 0), rwx, c.crcs[2]},
                           {"tree\\block512.dat", 512, DosTime(1995, 3, 7, 13, 5, 8), rw, c.crcs[3]},
                           {"tree\\docs\\", 0, dirTime, rwx | d, c.crcs[4]},
                           {"tree\\docs\\frozen.txt", 7, DosTime(1999, 9, 9, 9, 9, 8), r, c.crcs[5]},
                           {"tree\\docs\\readme.txt", 16, DosTime(2001, 2, 3, 4, 5, 6), rw, c.crcs[6]},
                           {"tree\\empty.txt", 0, DosTime(2010, 12, 31, 23, 59, 58), rw, c.crcs[7]},
                       });
  }
}

TEST(TarReader, ProgramListsTheRealArchive) {
  // The raw list, and the Unix-style listing with paths and 16-bit checks.
  arvtest::RunResult raw = arvtest::RunArv({arvtest::FixturePath("tar/gnu.tar"), "-z0", "-mx"});
  EXPECT_NE(raw.out.find("\r\n00000000 00000000 0010 28210000 00000dbe tree\\\r\n"
                         "00000000 00000000 0010 28210000 00000f26 tree\\bin\\\r\n"
                         "00000012 00000012 0000 50cf6000 0000118b tree\\bin\\run.sh\r\n"
                         "00000200 00000200 0000 1e6768a4 000011ca tree\\block512.dat\r\n"),
            std::string::npos)
      << raw.out;
  arvtest::RunResult list =
      arvtest::RunArv({arvtest::FixturePath("tar/gnu.tar"), "-z0", "-vosin", "-fu", "-fp"});
  EXPECT_NE(list.out.find("(Unix TAR Archive)"), std::string::npos);
  EXPECT_NE(list.out.find("       18 118B rwx------ tree/bin/run.sh\r\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("        7 13D3 r-------- tree/docs/frozen.txt\r\n"), std::string::npos);
  EXPECT_NE(list.out.find("      512 11CA rw------- tree/block512.dat\r\n"), std::string::npos);
  EXPECT_NE(list.out.find("8 Files."), std::string::npos);
}

TEST(TarReader, TimesAreShownInTheZone) {
  std::string tar = Fixture("gnu.tar");
  // 2020-06-15 12:00 UTC.
  EXPECT_EQ(static_cast<std::uint32_t>(ReadBytes(tar, {"-z5"}).Entry(3).time), DosTime(2020, 6, 15, 7, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(ReadBytes(tar, {"-z-1"}).Entry(3).time), DosTime(2020, 6, 15, 13, 0, 0));
  // Without -z the zone comes from TZ.
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("tar/gnu.tar"), "-mx"}, {{"TZ", "EST5EDT"}});
  EXPECT_NE(r.out.find(" 50cf3800 0000118b tree\\bin\\run.sh\r\n"), std::string::npos) << r.out;
}

// GNU tar's three ways of storing a path over 100 bytes. Every header block
// is a member and only the 100-byte name field is read, so the long-name
// records show as members of their own and the names come out cut.
TEST(TarReader, LongNamesAsTheHeadersHoldThem) {
  const std::string dir = "tree\\a-directory-with-a-rather-long-name\\";
  const std::string cut = "and-a-file-whose-name-is-long-too-so-the-whole-path-is-over";
  const std::uint32_t t = DosTime(2002, 2, 2, 2, 2, 2);

  // gnu: an "L" record named ././@LongLink holds the 114-byte path and its
  // NUL, then the member's own header holds the first 100 bytes.
  arv::Catalog& gnu = ReadBytes(Fixture("longgnu.tar"), {"-z0"});
  EXPECT_FALSE(gnu.damaged);
  ASSERT_EQ(gnu.count, 2);
  EXPECT_EQ(gnu.Entry(1).path + gnu.Entry(1).name, ".\\.\\@LongLink");
  EXPECT_EQ(gnu.Entry(1).origSize, 115);
  EXPECT_EQ(gnu.Entry(2).path + gnu.Entry(2).name, dir + cut);
  EXPECT_EQ(gnu.Entry(2).origSize, 5);
  EXPECT_EQ(static_cast<std::uint32_t>(gnu.Entry(2).time), t);

  // ustar: the directory is in the prefix field, which is not read.
  arv::Catalog& ustar = ReadBytes(Fixture("longustar.tar"), {"-z0"});
  ASSERT_EQ(ustar.count, 1);
  EXPECT_EQ(ustar.Entry(1).path, "\\");
  EXPECT_EQ(ustar.Entry(1).name, cut + "-100-bytes.txt");  // kept whole
  EXPECT_EQ(ustar.Entry(1).origSize, 5);

  // pax: an extended header record before the member.
  arv::Catalog& pax = ReadBytes(Fixture("longpax.tar"), {"-z0"});
  ASSERT_EQ(pax.count, 2);
  EXPECT_EQ(pax.Entry(1).path, dir + "PaxHeaders\\");
  EXPECT_EQ(pax.Entry(1).origSize, 124);
  EXPECT_EQ(pax.Entry(2).path + pax.Entry(2).name, dir + cut);
  EXPECT_EQ(pax.Entry(2).origSize, 5);
}

TEST(TarReader, BlocksThatAreNoHeadersAreSteppedOver) {
  // A damaged header (a letter in its mode field) with its data, then a
  // good member: the walk picks up again at the next plausible block.
  std::string bad = TarHeader("BAD.TXT", 0644, 600, 0);
  bad[101] = 'x';
  std::string tar = TarHeader("A.TXT", 0644, 3, 1000000000) + Data(3) + bad + Data(600) +
                    TarHeader("B.TXT", 0600, 1, 1000000000) + Data(1) + EndBlocks();
  arv::Catalog& cat = ReadBytes(tar, {"-z0"});
  EXPECT_FALSE(cat.damaged);
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "A.TXT");
  EXPECT_EQ(cat.Entry(2).name, "B.TXT");

  // Reading ends at the first zero block; a header after it is not read.
  std::string after = TarHeader("A.TXT", 0644, 3, 0) + Data(3) + EndBlocks() + TarHeader("LATE", 0644, 0, 0) +
                      EndBlocks();
  arv::Catalog& c2 = ReadBytes(after);
  EXPECT_FALSE(c2.damaged);
  ASSERT_EQ(c2.count, 1);
}

TEST(TarReader, HeadersAreFoundOnlyAtBlocksFromTheStartOfTheFile) {
  // An executable image of one block with a tar archive after it.
  std::string exe = Bytes().str("MZ").u16(0).u16(1).zeros(506);
  std::string tar = TarHeader("IN.TXT", 0644, 5, 0) + Data(5) + EndBlocks();
  arv::Catalog& cat = ReadBytes(exe + tar);
  EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
  EXPECT_EQ(cat.dataOffset, 512);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "IN.TXT");

  // An image of 600 bytes: identification finds the header at 600, but no
  // header lies at a multiple of 512, so nothing is listed.
  std::string exe600 = Bytes().str("MZ").u16(88).u16(2).fill(594, 'S');
  std::string shifted = exe600 + tar;
  shifted.append((512 - shifted.size() % 512) % 512, '\0');
  arv::Catalog& c2 = ReadBytes(shifted);
  EXPECT_EQ(c2.formatId, arv::FormatId::kTar);
  EXPECT_EQ(c2.dataOffset, 600);
  EXPECT_EQ(c2.count, 0);
  EXPECT_FALSE(c2.damaged);
}

TEST(TarReader, SizesBeyondTheFileEndTheWalkAsDamaged) {
  // The size texts of the size field: beyond the file, beyond 31 bits,
  // 2^32 exactly (which a 32-bit octal reading turns into 0) and 2^33 - 1.
  const char* sizes[] = {"00000100000", "17777777777", "20000000000", "40000000000", "40000000001",
                         "77777777777"};
  for (const char* s : sizes) {
    SCOPED_TRACE(s);
    std::string tar = TarHeader("OK.TXT", 0644, 2, 0) + Data(2) + TarHeader("HUGE", 0644, 0, 0, '0', s) +
                      Data(512) + TarHeader("NEXT", 0644, 0, 0) + EndBlocks();
    arv::Catalog& cat = ReadBytes(tar);
    EXPECT_TRUE(cat.damaged);
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).name, "OK.TXT");
  }
  // A member whose data runs past the end but whose size fits in the file
  // is listed; the walk ends at the end of the file.
  std::string tar = TarHeader("A", 0644, 1800, 0) + std::string(1536, 'x');
  arv::Catalog& cat = ReadBytes(tar);
  EXPECT_FALSE(cat.damaged);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).origSize, 1800);
}

TEST(TarReader, IdentifiedOnlyWhenTheSizeIsWholeBlocks) {
  std::string tar = TarHeader("A.TXT", 0644, 3, 0) + Data(3) + EndBlocks();
  EXPECT_EQ(ReadBytes(tar).formatId, arv::FormatId::kTar);
  EXPECT_NE(ReadBytes(tar + "x").formatId, arv::FormatId::kTar);
  EXPECT_NE(ReadBytes(std::string(1024, '\0')).formatId, arv::FormatId::kTar);
}

TEST(TarReader, TimesPast2038) {
  // Eleven octal digits of time reach past 2106; a packed date stops at 2107.
  std::string tar = TarHeader("LATE.TXT", 0644, 1, 0) + Data(1) + TarHeader("LAST.TXT", 0644, 1, 0) + Data(1) +
                    EndBlocks();
  PutOctal(tar, 136, 12, 0x80000000u);
  PutOctal(tar, 1024 + 136, 12, 077777777777ull);
  arv::Catalog& cat = ReadBytes(tar, {"-z0"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), DosTime(2107, 12, 31, 23, 59, 58));
}

}  // namespace
