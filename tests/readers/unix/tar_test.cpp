#include <gtest/gtest.h>

#include <cstdio>

#include "readers/unix/tar.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/tar/" + name)); }

TEST(TarFields, OctalFields) {
  const arv::u8 good[13] = {'0', '0', '0', '0', '6', '4', '4', ' ', 0, ' ', ' ', ' ', ' '};
  EXPECT_TRUE(arv::IsOctalField(good));
  EXPECT_EQ(arv::OctalValue(good), 0644u);
  const arv::u8 nulFirst[13] = {0, '1', '2', '3', '4', '5', '6', '7', '0', '0', '0', '0', '0'};
  EXPECT_FALSE(arv::IsOctalField(nulFirst));
  const arv::u8 nulSecond[13] = {'1', 0};
  EXPECT_FALSE(arv::IsOctalField(nulSecond));
  const arv::u8 nulThird[13] = {'1', '2', 0, 'x'};
  EXPECT_TRUE(arv::IsOctalField(nulThird));
  const arv::u8 letter[13] = {'1', '8', '0'};
  EXPECT_FALSE(arv::IsOctalField(letter));
  const arv::u8 blanks[13] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_TRUE(arv::IsOctalField(blanks));
  EXPECT_EQ(arv::OctalValue(blanks), 0u);
}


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

void ExpectEntries(const arv::Archive& cat, const std::vector<Expected>& want) {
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
    arv::Archive& cat = ReadBytes(tar, {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, "Unix TAR");
    EXPECT_EQ(cat.resultCode, 53);
    EXPECT_FALSE(cat.status.Has(arv::Status::kCrc32));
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
  arvtest::RunResult raw = arvtest::RunArv({arvtest::FixturePath("unix/tar/gnu.tar"), "-z0", "-mx"});
  EXPECT_NE(raw.out.find("\r\n00000000 00000000 0010 28210000 00000dbe tree\\\r\n"
                         "00000000 00000000 0010 28210000 00000f26 tree\\bin\\\r\n"
                         "00000012 00000012 0000 50cf6000 0000118b tree\\bin\\run.sh\r\n"
                         "00000200 00000200 0000 1e6768a4 000011ca tree\\block512.dat\r\n"),
            std::string::npos)
      << raw.out;
  arvtest::RunResult list =
      arvtest::RunArv({arvtest::FixturePath("unix/tar/gnu.tar"), "-z0", "-vosin", "-fu", "-fp"});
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
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("unix/tar/gnu.tar"), "-mx"}, {{"TZ", "EST5EDT"}});
  EXPECT_NE(r.out.find(" 50cf3800 0000118b tree\\bin\\run.sh\r\n"), std::string::npos) << r.out;
}

// GNU tar's three ways of storing a path over 100 bytes: an "L" record
// before the member (gnu), the directories in the prefix field (ustar), a
// pax record (pax). Each lists the one member with its whole path; the
// records that only describe it are no members.
TEST(TarReader, LongNamesAreWhole) {
  const std::string full = "tree\\a-directory-with-a-rather-long-name\\"
                           "and-a-file-whose-name-is-long-too-so-the-whole-path-is-over-100-bytes.txt";
  for (const char* file : {"longgnu.tar", "longustar.tar", "longpax.tar"}) {
    SCOPED_TRACE(file);
    arv::Archive& cat = ReadBytes(Fixture(file), {"-z0"});
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).path + cat.Entry(1).name, full);
    EXPECT_EQ(cat.Entry(1).origSize, 5);
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(2002, 2, 2, 2, 2, 2));
  }
}

TEST(TarReader, BlocksThatAreNoHeadersAreSteppedOver) {
  // A damaged header (a letter in its mode field) with its data, then a
  // good member: the walk picks up again at the next plausible block.
  std::string bad = TarHeader("BAD.TXT", 0644, 600, 0);
  bad[101] = 'x';
  std::string tar = TarHeader("A.TXT", 0644, 3, 1000000000) + Data(3) + bad + Data(600) +
                    TarHeader("B.TXT", 0600, 1, 1000000000) + Data(1) + EndBlocks();
  arv::Archive& cat = ReadBytes(tar, {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "A.TXT");
  EXPECT_EQ(cat.Entry(2).name, "B.TXT");

  // Reading ends at the first zero block; a header after it is not read.
  std::string after = TarHeader("A.TXT", 0644, 3, 0) + Data(3) + EndBlocks() + TarHeader("LATE", 0644, 0, 0) +
                      EndBlocks();
  arv::Archive& c2 = ReadBytes(after);
  EXPECT_FALSE(c2.IsDamaged());
  ASSERT_EQ(c2.count, 1);
}

TEST(TarReader, HeadersAreFoundOnlyAtBlocksFromTheStartOfTheFile) {
  // An executable image of one block with a tar archive after it.
  std::string exe = Bytes().str("MZ").u16(0).u16(1).zeros(506);
  std::string tar = TarHeader("IN.TXT", 0644, 5, 0) + Data(5) + EndBlocks();
  arv::Archive& cat = ReadBytes(exe + tar);
  EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
  EXPECT_EQ(cat.dataOffset, 512);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "IN.TXT");

  // An image of 600 bytes: identification finds the header at 600, but no
  // header lies at a multiple of 512, so nothing is listed.
  std::string exe600 = Bytes().str("MZ").u16(88).u16(2).fill(594, 'S');
  std::string shifted = exe600 + tar;
  shifted.append((512 - shifted.size() % 512) % 512, '\0');
  arv::Archive& c2 = ReadBytes(shifted);
  EXPECT_EQ(c2.formatId, arv::FormatId::kTar);
  EXPECT_EQ(c2.dataOffset, 600);
  EXPECT_EQ(c2.count, 0);
  EXPECT_FALSE(c2.IsDamaged());
}

// A member whose data runs past the end of the file (a cut archive, or a
// size no file holds) is listed with its header's size, as tar lists it
// before it reports the end of the file; the archive is truncated where
// the file ends, and the walk goes no further. (A size that fitted in the
// file left the archive undamaged once, one that did not left the member
// out.)
TEST(TarReader, DataBeyondTheFileIsCut) {
  // Beyond the file, beyond 31 bits, 2^32 exactly (which a 32-bit octal
  // reading turns into 0) and 2^33 - 1.
  const struct {
    const char* text;
    std::int64_t size;
  } sizes[] = {{"00000100000", 32768},          {"17777777777", 2147483647}, {"20000000000", 2147483648},
               {"40000000000", 4294967296},     {"40000000001", 4294967297}, {"77777777777", 8589934591}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.text);
    std::string tar = TarHeader("OK.TXT", 0644, 2, 0) + Data(2) + TarHeader("HUGE", 0644, 0, 0, '0', s.text) +
                      Data(512) + TarHeader("NEXT", 0644, 0, 0) + EndBlocks();
    arv::Archive& cat = ReadBytes(tar);
    EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTruncated);
    EXPECT_EQ(cat.damage.offset, static_cast<std::int64_t>(tar.size()));
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(cat.Entry(1).name, "OK.TXT");
    EXPECT_EQ(cat.Entry(2).name, "HUGE");
    EXPECT_EQ(cat.Entry(2).origSize, s.size);
  }
  std::string tar = TarHeader("A", 0644, 1800, 0) + std::string(1536, 'x');
  arv::Archive& cat = ReadBytes(tar);
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_EQ(cat.damage.offset, 2048);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).origSize, 1800);
  EXPECT_EQ(cat.Entry(1).packedSize, 1800);
}

// Whole blocks are enough for the table's octal test; a file that is no
// whole number of blocks is a tar archive only where its first header's
// checksum holds.
TEST(TarReader, IdentificationOfWholeAndUnevenFiles) {
  std::string tar = TarHeader("A.TXT", 0644, 3, 0) + Data(3) + EndBlocks();
  EXPECT_EQ(ReadBytes(tar).formatId, arv::FormatId::kTar);
  arv::Archive& uneven = ReadBytes(tar + "x");
  EXPECT_EQ(uneven.formatId, arv::FormatId::kTar);
  EXPECT_EQ(uneven.count, 1);
  EXPECT_FALSE(uneven.IsDamaged());
  std::string badSum = tar;
  badSum[150] = badSum[150] == '7' ? '6' : '7';
  EXPECT_EQ(ReadBytes(badSum).formatId, arv::FormatId::kTar);
  EXPECT_NE(ReadBytes(badSum + "x").formatId, arv::FormatId::kTar);
  EXPECT_NE(ReadBytes(std::string(1024, '\0')).formatId, arv::FormatId::kTar);
  EXPECT_NE(ReadBytes(std::string(1025, '\0')).formatId, arv::FormatId::kTar);
}

TEST(TarReader, TimesPast2038) {
  // Eleven octal digits of time reach past 2106; a packed date stops at 2107.
  std::string tar = TarHeader("LATE.TXT", 0644, 1, 0) + Data(1) + TarHeader("LAST.TXT", 0644, 1, 0) + Data(1) +
                    EndBlocks();
  PutOctal(tar, 136, 12, 0x80000000u);
  PutOctal(tar, 1024 + 136, 12, 077777777777ull);
  arv::Archive& cat = ReadBytes(tar, {"-z0"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), DosTime(2107, 12, 31, 23, 59, 58));
}

// The header's checksum again, after a test changed its fields.
std::string Reseal(std::string h) {
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06o", sum);
  h.replace(148, 7, std::string(buf, 6) + '\0');
  return h;
}

// A base-256 number as GNU tar writes it into a field of width bytes.
std::string Base256(std::int64_t v, std::size_t width) {
  std::string f(width, '\0');
  for (std::size_t i = width; i-- > 1;) {
    f[i] = static_cast<char>(v & 0xFF);
    v >>= 8;  // arithmetic: a negative value fills with 0xFF
  }
  f[0] = static_cast<char>(v < 0 ? 0xFF : 0x80);
  return f;
}

// One pax record: its length counts itself.
std::string Pax(const std::string& keyword, const std::string& value) {
  std::string body = " " + keyword + "=" + value + "\n";
  std::size_t len = body.size() + 1;
  while (std::to_string(len).size() + body.size() != len) ++len;
  return std::to_string(len) + body;
}

// A record that describes the next member (L, K, x, g), with its data.
std::string Describing(char type, const std::string& data, const std::string& name = "././@LongLink") {
  return TarHeader(name, 0644, data.size(), 0, type) + Data(data.size(), 'x').replace(0, data.size(), data);
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The dialects as GNU tar and bsdtar write them (make.sh): the names, sizes
// and times `tar -tv --full-time` and `bsdtar -tvf` list, in the order of
// the archive; packed sizes of sparse files are the data the archive holds.
TEST(TarReader, DialectsListAsTheToolsDo) {
  const std::uint32_t t2004 = DosTime(2004, 4, 4, 4, 4, 4), t2005 = DosTime(2005, 5, 5, 5, 5, 4);
  struct Member {
    const char* name;
    std::int64_t orig, packed;
    std::uint32_t time;
  };
  const std::vector<Member> plain = {
      {"plain\\", 0, 0, t2004},         {"plain\\block.dat", 512, 512, t2004}, {"plain\\hard.dat", 0, 0, t2004},
      {"plain\\link", 0, 0, t2004},     {"plain\\sub\\", 0, 0, t2004},         {"plain\\sub\\file.txt", 11, 11, t2004},
  };
  // bsdtar stores the file before its hard link.
  std::vector<Member> bsdPlain = plain;
  std::swap(bsdPlain[1].name, bsdPlain[2].name);
  const std::string dir = "wide\\a-directory-with-a-rather-long-name\\";
  const std::string deep = dir + "and-a-file-whose-name-is-long-too-so-the-whole-path-is-over-100-bytes.txt";
  const std::string link = "wide\\link-to-a-target-whose-name-is-longer-than-the-one-hundred-bytes-of-the-link-field";
  auto wide = [&](std::int64_t sparsePacked) {
    std::vector<Member> m = plain;
    std::vector<Member> more = {
        {"wide\\", 0, 0, t2005},
        {"wide\\1960.txt", 4, 4, DosTime(1980, 1, 1, 0, 0, 0)},      // before the first packed date
        {"wide\\2250.txt", 5, 5, DosTime(2107, 12, 31, 23, 59, 58)},  // after the last
        {dir.c_str(), 0, 0, t2005},
        {deep.c_str(), 5, 5, t2005},
        {"wide\\fraction.txt", 9, 9, DosTime(2003, 3, 3, 3, 3, 2)},
        {link.c_str(), 0, 0, t2005},
        {"wide\\sparse9g", 9663676416, sparsePacked, t2005},
        {"wide\\sub\\", 0, 0, t2004},
        {"wide\\sub\\file.txt", 11, 11, t2004},
    };
    m.insert(m.end(), more.begin(), more.end());
    return m;
  };
  // bsdtar walks the tree in its own order and leaves the sparse file out.
  const std::vector<Member> bsdWide = {
      {"wide\\", 0, 0, t2005},
      {"wide\\1960.txt", 4, 4, DosTime(1980, 1, 1, 0, 0, 0)},
      {"wide\\fraction.txt", 9, 9, DosTime(2003, 3, 3, 3, 3, 2)},
      {"wide\\sub\\", 0, 0, t2004},
      {dir.c_str(), 0, 0, t2005},
      {"wide\\2250.txt", 5, 5, DosTime(2107, 12, 31, 23, 59, 58)},
      {link.c_str(), 0, 0, t2005},
      {deep.c_str(), 5, 5, t2005},
      {"wide\\sub\\file.txt", 11, 11, t2004},
  };
  struct Case {
    const char* file;
    std::vector<Member> members;
  };
  const Case cases[] = {
      {"v7.tar", plain},
      {"ustar-plain.tar", plain},
      {"oldgnu.tar", wide(4096)},
      {"gnu-wide.tar", wide(4096)},
      {"pax.tar", wide(4608)},  // the 1.0 map takes a block of the data
      {"bsd-v7.tar", bsdPlain},
      {"bsd-ustar.tar", bsdPlain},
      {"bsd-gnutar.tar", bsdPlain},
      {"bsd-pax.tar", bsdPlain},
      {"bsd-gnutar-wide.tar", bsdWide},
      {"bsd-pax-wide.tar", bsdWide},
      {"sparse-0.0.tar", {{"wide\\sparse9g", 9663676416, 4096, t2005}}},
      {"sparse-0.1.tar", {{"wide\\sparse9g", 9663676416, 4096, t2005}}},
      {"sparse-1.0.tar", {{"wide\\sparse9g", 9663676416, 4608, t2005}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, c.members.size());
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      SCOPED_TRACE(c.members[i].name);
      EXPECT_EQ(FullName(e), c.members[i].name);
      EXPECT_EQ(e.origSize, c.members[i].orig);
      EXPECT_EQ(e.packedSize, c.members[i].packed);
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), c.members[i].time);
      EXPECT_EQ((e.attr & arv::atDirectory) != 0, FullName(e).back() == '\\');
    }
  }
}

// A GNU volume label heads the archive with empty numeric fields, which the
// octal test refuses: identified all the same, and listed as a label.
TEST(TarReader, VolumeLabel) {
  arv::Archive& cat = ReadBytes(Fixture("volume.tar"), {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "BACKUP_2004");
  EXPECT_TRUE(cat.Entry(1).attr & arv::atVolume);
  EXPECT_EQ(cat.Entry(1).origSize, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(2004, 4, 4, 4, 4, 4));
  EXPECT_EQ(FullName(cat.Entry(2)), "plain\\sub\\file.txt");
  // With a broken checksum the label is no header, and nothing is tar.
  std::string broken = Fixture("volume.tar");
  broken[0] = 'b';
  EXPECT_NE(ReadBytes(broken).formatId, arv::FormatId::kTar);
}

// Archives made by GNU tar that its readers (GNU tar, bsdtar, Python's
// tarfile) list alike: the volumes after the first of a multi-volume set,
// a label alone, bytes after the end blocks, a size field that begins
// with NULs.
TEST(TarReader, ArchivesListedAsGnuTarListsThem) {
  struct Member {
    const char* name;
    std::int64_t orig, packed;
  };
  struct Case {
    const char* file;
    bool multiVolume;
    std::vector<Member> members;
  } cases[] = {
      {"multi-2.tar", true, {{"edge\\big.bin", 8368, 5632}}},
      {"multi-3.tar", true, {{"edge\\big.bin", 2736, 2736}, {"edge\\small.txt", 6, 6}}},
      {"label-only.tar", false, {}},
      {"appended.tar", false, {{"edge\\small.txt", 6, 6}}},
      {"nul-size.tar", false, {{"edge\\empty.txt", 0, 0}, {"edge\\small.txt", 6, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume);
    ASSERT_EQ(cat.count, static_cast<int>(c.members.size()));
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      EXPECT_EQ(FullName(e), c.members[i].name);
      EXPECT_EQ(e.origSize, c.members[i].orig);
      EXPECT_EQ(e.packedSize, c.members[i].packed);
    }
  }
  // The continued member is marked as such.
  EXPECT_TRUE(ReadBytes(Fixture("multi-2.tar")).Entry(1).attr & arv::atContinued);
}

// git archive begins with a pax global header holding the commit id as its
// comment: no member, and the archive's comment with -vc.
TEST(TarReader, GitArchiveGlobalHeader) {
  arv::Archive& cat = ReadBytes(Fixture("gitarchive.tar"), {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(FullName(cat.Entry(1)), "repo\\");
  EXPECT_EQ(FullName(cat.Entry(2)), "repo\\tracked.txt");
  EXPECT_EQ(cat.Entry(2).origSize, 8);
  std::string out = arvtest::ListBytes(Fixture("gitarchive.tar"), {"-vc", "-z0"});
  EXPECT_NE(out.find("\r\n8019017ddaf4f86b5dfab70bf2c4b89245216528\r\n"), std::string::npos) << out;
  EXPECT_EQ(arvtest::ListBytes(Fixture("gitarchive.tar"), {"-z0"}).find("8019017d"), std::string::npos);
}

// What the describing records say, and in which order they count: the
// header's own fields, a GNU long name, then global pax values, then the
// next member's own; a record with an empty value takes a value away.
TEST(TarReader, DescribingRecordsNameTheNextMemberOnly) {
  const std::string longName(300, 'n');
  std::string tar = Describing('L', longName + '\0') + TarHeader("CUT", 0644, 3, 1000000000) + Data(3) +
                    TarHeader("AFTER", 0644, 1, 1000000000) + Data(1) + EndBlocks();
  arv::Archive& cat = ReadBytes(tar, {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, longName);
  EXPECT_EQ(cat.Entry(2).name, "AFTER");

  const std::string global = Pax("path", "g/all") + Pax("mtime", "946684800.5");
  const std::string own = Pax("path", "x/own") + Pax("size", "3");
  tar = Describing('g', global, "pax_global_header") + TarHeader("ONE", 0644, 0, 0) +  // global path and time
        Describing('L', "long/name") + Describing('x', own, "PaxHeaders/TWO") + TarHeader("TWO", 0644, 0, 0) +
        Data(3) +  // pax size over the size field
        Describing('g', Pax("path", ""), "pax_global_header") + TarHeader("THREE", 0644, 0, 0) + EndBlocks();
  arv::Archive& c2 = ReadBytes(tar, {"-z0"});
  EXPECT_FALSE(c2.IsDamaged());
  ASSERT_EQ(c2.count, 3);
  EXPECT_EQ(FullName(c2.Entry(1)), "g\\all");
  EXPECT_EQ(static_cast<std::uint32_t>(c2.Entry(1).time), DosTime(2000, 1, 1, 0, 0, 0));
  EXPECT_EQ(FullName(c2.Entry(2)), "x\\own");
  EXPECT_EQ(c2.Entry(2).origSize, 3);
  EXPECT_EQ(c2.Entry(3).name, "THREE");  // the global path taken away; its time stays
  EXPECT_EQ(static_cast<std::uint32_t>(c2.Entry(3).time), DosTime(2000, 1, 1, 0, 0, 0));

  // A pax time before 1970 with a fraction goes to the earlier second.
  tar = Describing('x', Pax("mtime", "315532801.9")) + TarHeader("T", 0644, 0, 0) + EndBlocks();
  EXPECT_EQ(static_cast<std::uint32_t>(ReadBytes(tar, {"-z0"}).Entry(1).time), DosTime(1980, 1, 1, 0, 0, 0));
}

// The ustar prefix holds the directories of a long path. star's header
// keeps access and change times after a prefix of 131 bytes and ends in
// "tar"; those times are no part of the path.
TEST(TarReader, UstarPrefix) {
  std::string posix = TarHeader("name.txt", 0644, 0, 0);
  posix.replace(345, 7, "pre/fix");
  std::string star = TarHeader("name.txt", 0644, 0, 0);
  const std::string prefix(131, 'p');
  star.replace(345, 131, prefix);
  star.replace(476, 24, std::string("14000000000\0" "14000000000\0", 24));
  star.replace(508, 4, std::string("tar\0", 4));
  std::string gnu = TarHeader("name.txt", 0644, 0, 0);
  gnu.replace(257, 8, std::string("ustar  \0", 8));
  gnu.replace(345, 11, "14000000000");  // its access time
  arv::Archive& cat = ReadBytes(Reseal(posix) + Reseal(star) + Reseal(gnu) + EndBlocks());
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(FullName(cat.Entry(1)), "pre\\fix\\name.txt");
  EXPECT_EQ(FullName(cat.Entry(2)), prefix + "\\name.txt");
  EXPECT_EQ(cat.Entry(3).name, "name.txt");
  EXPECT_EQ(cat.Entry(3).path, "\\");
}

// Names and pax values are read up to 4096 bytes and the rest skipped: the
// walk goes on after the record whatever its length.
TEST(TarReader, LongRecordsAreCutNotFollowed) {
  const std::string path = std::string(1500, 'd') + "/" + std::string(5000, 'f');
  for (char type : {'L', 'x'}) {
    SCOPED_TRACE(type);
    std::string data = type == 'L' ? path + '\0' : Pax("path", path) + Pax("size", "1");
    std::string tar = Describing(type, data) + TarHeader("SHORT", 0644, 1, 0) + Data(1) +
                      TarHeader("NEXT", 0644, 0, 0) + EndBlocks();
    arv::Archive& cat = ReadBytes(tar, {"-z0"});
    ASSERT_EQ(cat.count, 2);
    // 1500 bytes of directory are cut to the catalog's 1023; 4096 bytes
    // reach into the file name, which the catalog cuts as well.
    EXPECT_EQ(cat.Entry(1).path.size(), 1023u);
    EXPECT_EQ(cat.Entry(1).name.substr(0, 10), std::string(10, 'f'));
    EXPECT_EQ(cat.Entry(1).origSize, 1);
    EXPECT_EQ(cat.Entry(2).name, "NEXT");
  }
}

// Damage in the describing records: a malformed pax record keeps the
// records before it and marks the archive damaged once every member is
// listed; a record whose data lies beyond the file ends the walk.
TEST(TarReader, DamagedDescribingRecords) {
  const std::string bad[] = {
      Pax("path", "good") + "9 x=y\n",                  // the length is not the record's
      Pax("path", "good") + "12 novalue\n",             // no "="
      Pax("path", "good") + "x path=a\n",               // no length
      Pax("path", "good") + "11 path=abX",              // no line feed where the length ends
      Pax("path", "good") + Pax("size", "12k"),        // a size that is no number
  };
  for (const std::string& records : bad) {
    SCOPED_TRACE(records);
    std::string tar = Describing('x', records) + TarHeader("OWN", 0644, 0, 0) + TarHeader("B", 0644, 0, 0) +
                      EndBlocks();
    arv::Archive& cat = ReadBytes(tar, {"-z0"});
    EXPECT_TRUE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(cat.Entry(1).name, "good");
    EXPECT_EQ(cat.Entry(2).name, "B");
  }
  // NULs after the last record are padding, no damage.
  std::string padded = Describing('x', Pax("path", "good") + std::string(20, '\0')) +
                       TarHeader("OWN", 0644, 0, 0) + EndBlocks();
  EXPECT_FALSE(ReadBytes(padded).IsDamaged());

  for (const char* size : {"00000100000", "77777777777"}) {
    std::string tar = TarHeader("A", 0644, 0, 0) + TarHeader("././@LongLink", 0644, 0, 0, 'L', size) +
                      Data(512) + TarHeader("B", 0644, 0, 0) + EndBlocks();
    arv::Archive& cat = ReadBytes(tar);
    EXPECT_TRUE(cat.IsDamaged());
    EXPECT_EQ(cat.count, 1);
  }
}

// Numbers too large for octal text are base-256: sizes of 3 GiB, 5 GiB and
// 2^40 bytes, times in range and before 1970, ids over 2,097,151. Such a
// first header identifies the file as tar only with a good checksum.
TEST(TarReader, Base256Numbers) {
  for (std::int64_t size : {std::int64_t{3} << 30, std::int64_t{5} << 30, std::int64_t{1} << 40}) {
    SCOPED_TRACE(size);
    std::string h = TarHeader("BIG", 0644, 0, 0);
    h.replace(124, 12, Base256(size, 12));
    std::string tar = Reseal(h) + EndBlocks();
    arv::Archive& cat = ReadBytes(tar);
    EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
    // The data would lie beyond this small file: the member is cut.
    EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTruncated);
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).origSize, size);
  }
  // A directory's size claims nothing, so its base-256 size shows as 0.
  std::string dir = TarHeader("D/", 0755, 0, 0, '5');
  dir.replace(124, 12, Base256(std::int64_t{5} << 30, 12));
  std::string h = TarHeader("IDS", 0644, 2, 0);
  h.replace(108, 8, Base256(3000000, 8));
  h.replace(136, 12, Base256(946684800, 12));
  std::string old = TarHeader("OLD", 0644, 0, 0);
  old.replace(136, 12, Base256(-300000000, 12));
  std::string tar = Reseal(h) + Data(2) + Reseal(old) + Reseal(dir) + TarHeader("END", 0644, 0, 0) + EndBlocks();
  arv::Archive& cat = ReadBytes(tar, {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 4);
  EXPECT_EQ(cat.Entry(1).origSize, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(2000, 1, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), DosTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(cat.Entry(3).origSize, 0);
  EXPECT_EQ(cat.Entry(4).name, "END");

  // Without the checksum (or the ustar magic) a base-256 header is no
  // header: the file is no tar, and inside one the block is stepped over.
  std::string unsealed = h;
  EXPECT_NE(ReadBytes(unsealed + Data(2) + EndBlocks()).formatId, arv::FormatId::kTar);
  std::string noMagic = h;
  noMagic.replace(257, 8, std::string(8, '\0'));
  EXPECT_NE(ReadBytes(Reseal(noMagic) + Data(2) + EndBlocks()).formatId, arv::FormatId::kTar);
  arv::Archive& c2 = ReadBytes(TarHeader("A", 0644, 0, 0) + unsealed + TarHeader("B", 0644, 0, 0) + EndBlocks());
  ASSERT_EQ(c2.count, 2);
  EXPECT_EQ(c2.Entry(2).name, "B");
}

// Old archivers gave a directory a size but wrote no data for it: the next
// header follows at once. A directory without its closing "/" gets one.
TEST(TarReader, DirectoriesHaveNoData) {
  std::string tar = TarHeader("OLD/", 0755, 1, 0, '\0') + TarHeader("IN.TXT", 0644, 2, 0) + Data(2) +
                    TarHeader("NEW", 0755, 1024, 0, '5') + TarHeader("LAST", 0644, 0, 0) + EndBlocks();
  arv::Archive& cat = ReadBytes(tar);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 4);
  EXPECT_EQ(cat.Entry(1).name, "");
  EXPECT_EQ(cat.Entry(1).path, "OLD\\");
  EXPECT_EQ(cat.Entry(1).origSize, 0);
  EXPECT_TRUE(cat.Entry(1).attr & arv::atDirectory);
  EXPECT_EQ(cat.Entry(2).name, "IN.TXT");
  EXPECT_EQ(cat.Entry(3).path, "NEW\\");
  EXPECT_TRUE(cat.Entry(3).attr & arv::atDirectory);
  EXPECT_EQ(cat.Entry(4).name, "LAST");
  // A dumpdir ("D") holds the names of the directory as its data.
  std::string dump = TarHeader("DUMP/", 0755, 5, 0, 'D') + Data(5) + TarHeader("NEXT", 0644, 0, 0) + EndBlocks();
  arv::Archive& c2 = ReadBytes(dump);
  ASSERT_EQ(c2.count, 2);
  EXPECT_EQ(c2.Entry(1).origSize, 5);
  EXPECT_EQ(c2.Entry(2).name, "NEXT");
}

// Old GNU sparse members: the map goes on in extension blocks before the
// data, and a file of holes only is no damage.
TEST(TarReader, OldGnuSparseExtensionBlocks) {
  std::string h = TarHeader("SPARSE", 0644, 1024, 0, 'S');
  h.replace(483, 11, "00000040000");  // 16384 bytes in all
  h[482] = 1;
  std::string ext1(512, '\0'), ext2(512, '\0');
  ext1[504] = 1;
  std::string tar = Reseal(h) + ext1 + ext2 + Data(1024) + TarHeader("AFTER", 0644, 0, 0) + EndBlocks();
  arv::Archive& cat = ReadBytes(tar);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).origSize, 16384);
  EXPECT_EQ(cat.Entry(1).packedSize, 1024);
  EXPECT_EQ(cat.Entry(2).name, "AFTER");

  std::string holes = TarHeader("HOLES", 0644, 0, 0, 'S');
  holes.replace(483, 11, "00000040000");
  arv::Archive& c2 = ReadBytes(Reseal(holes) + EndBlocks());
  EXPECT_FALSE(c2.IsDamaged());
  ASSERT_EQ(c2.count, 1);
  EXPECT_EQ(c2.Entry(1).origSize, 16384);
  EXPECT_EQ(c2.Entry(1).packedSize, 512);  // the header with its map

  // Extension blocks that run to the end of the file.
  std::string endless = Reseal(h) + ext1 + ext1;
  arv::Archive& c3 = ReadBytes(endless);
  EXPECT_TRUE(c3.IsDamaged());
  EXPECT_EQ(c3.count, 0);
}

// An odc cpio archive passes the octal test by chance; it is no tar. A tar
// member whose name begins with the same digits is still one.
TEST(TarReader, CpioIsNoTar) {
  // "070707", then dev, ino, mode, uid, gid, nlink, rdev (6 digits each),
  // mtime (11), namesize (6), filesize (11), the name, the data.
  std::string odc = "070707" "000000" "000001" "100644" "000000" "000000" "000001" "000000" "07346545000" "000006"
                    "00000000102" "a.txt" + std::string(1, '\0') + std::string(66, '0');
  odc += "070707" "000000" "000000" "000000" "000000" "000000" "000001" "000000" "00000000000" "000013"
         "00000000000" "TRAILER!!!" + std::string(1, '\0');
  odc.append((512 - odc.size() % 512) % 512 + 512, '\0');
  std::string lookalike = odc;
  lookalike.replace(100, 13, "0000644\0" "00000", 13);  // octal where the test looks
  for (const std::string& bytes : {odc, lookalike}) {
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_NE(cat.formatId, arv::FormatId::kTar);
  }
  std::string tar = TarHeader("070707.txt", 0644, 1, 0) + Data(1) + EndBlocks();
  arv::Archive& cat = ReadBytes(tar);
  EXPECT_EQ(cat.formatId, arv::FormatId::kTar);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "070707.txt");
}

}  // namespace
