#include <gtest/gtest.h>

#include "common/text.h"
#include "host/console.h"
#include "support/pipeline.h"
#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;
using arvtest::Member;
using arvtest::MakeZip;

TEST(ZipReader, LocalAndCentralFields) {
  Member a{"DOCS/README.TXT", 1000, 250, 0x1234ABCD, arvtest::DosTime(1995, 3, 7, 13, 5, 8)};
  a.external = 0x21;  // archive, read-only
  a.internal = 1;     // text
  Member b{"RUN.SH", 18, 18, 0xE9DA3A2F, arvtest::DosTime(2001, 1, 2, 3, 4, 6)};
  b.host = 3;
  b.version = 10;
  b.external = 0100755u << 16;
  Member c{"RO.TXT", 5, 5, 1, 0};
  c.host = 3;
  c.external = 0100444u << 16;
  Member dir{"DOCS/", 0, 0, 0, 0};
  dir.host = 3;
  dir.external = 040755u << 16;
  arv::Archive& cat = ReadBytes(MakeZip({a, b, c, dir}));
  ASSERT_EQ(cat.count, 4);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.archiverName, "Zip v2.0");
  EXPECT_EQ(cat.resultCode, 50);
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  const arv::CatalogEntry& e1 = cat.Entry(1);
  EXPECT_EQ(e1.path, "DOCS\\");
  EXPECT_EQ(e1.name, "README.TXT");
  EXPECT_EQ(e1.origSize, 1000);
  EXPECT_EQ(e1.packedSize, 250);
  EXPECT_EQ(static_cast<std::uint32_t>(e1.crc), 0x1234ABCDu);
  EXPECT_EQ(static_cast<std::uint32_t>(e1.time), arvtest::DosTime(1995, 3, 7, 13, 5, 8));
  EXPECT_EQ(e1.attr, 0x0121);
  EXPECT_EQ(e1.hostOs, arv::HostOs::kDos);
  // Unix modes read as tar modes: 755 readable, writable, executable.
  EXPECT_EQ(cat.Entry(2).attr, 0xC000);
  EXPECT_EQ(cat.Entry(2).hostOs, arv::HostOs::kUnix);
  EXPECT_EQ(cat.Entry(3).attr, 0x8001);  // 444: read-only
  EXPECT_EQ(cat.Entry(4).attr, 0xC010);  // a directory
  EXPECT_EQ(cat.Entry(4).name, "");
}

TEST(ZipReader, HostSystemsAsTheListingNamesThem) {
  // The "version made by" host byte of the ZIP application note, 0 to 9;
  // 10 (Windows NTFS) and 11 (MVS) have no name in the Host-OS column.
  const char* const names[] = {"DOS", "Amiga", "VMS", "Unix", "VM/CMS", "Atari ST",
                               "OS/2", "Mac", "Z-System", "CP/M", "", ""};
  std::vector<Member> ms;
  for (unsigned h = 0; h < 12; ++h) {
    Member m{std::string(1, static_cast<char>('A' + h)), 1, 1, 0, 0};
    m.host = h;
    ms.push_back(m);
  }
  const std::string out = arvtest::ListBytes(MakeZip(ms), {"-vn+02h", "-mn"});
  for (unsigned h = 0; h < 12; ++h) {
    std::string line = std::string(1, static_cast<char>('A' + h)) + "  " + names[h];
    arv::TrimRight(line);
    EXPECT_NE(out.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  }
}

TEST(ZipReader, EncryptionAndAuthenticityMarks) {
  Member enc{"SECRET.DAT", 10, 22, 0, 0};
  enc.flags = 1;
  arv::Archive& c1 = ReadBytes(MakeZip({enc}));
  EXPECT_EQ(c1.Entry(1).attr & arv::atEncrypted, arv::atEncrypted);
  EXPECT_TRUE(c1.status.Has(arv::Status::kPassworded));

  // Only the first extra field's ID counts for authenticity.
  Member first{"A", 1, 1, 0, 0};
  first.extra = Bytes().u16(7).u16(0).str();
  EXPECT_TRUE(ReadBytes(MakeZip({first})).status.Has(arv::Status::kAuthenticity));
  Member later{"A", 1, 1, 0, 0};
  later.extra = Bytes().u16(0x5455).u16(0).u16(7).u16(0).str();
  EXPECT_FALSE(ReadBytes(MakeZip({later})).status.Has(arv::Status::kAuthenticity));

  Member internal{"A", 1, 1, 0, 0};
  internal.internal = 2;
  arv::Archive& c2 = ReadBytes(MakeZip({internal}));
  EXPECT_TRUE(c2.status.Has(arv::Status::kAuthenticity));
  EXPECT_EQ(c2.Entry(1).attr, arv::atMark400);
}

TEST(ZipReader, DataDescriptorsTakeTheirSizesFromTheCentralDirectory) {
  Member a{"A.TXT", 100, 40, 0xAAAA5555, 0};
  a.descriptor = true;
  Member b{"B.TXT", 7, 7, 0x01020304, 0};
  b.descriptor = true;
  b.descriptorSig = false;  // a 12-byte descriptor
  Member c{"C.TXT", 3, 3, 9, 0};
  c.host = 3;
  c.external = 0100644u << 16;
  arv::Archive& cat = ReadBytes(MakeZip({a, b, c}));
  ASSERT_EQ(cat.count, 3);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.Entry(1).origSize, 100);
  EXPECT_EQ(cat.Entry(1).packedSize, 40);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).crc), 0xAAAA5555u);
  EXPECT_EQ(cat.Entry(2).origSize, 7);
  EXPECT_EQ(cat.Entry(3).name, "C.TXT");
  EXPECT_EQ(cat.Entry(3).hostOs, arv::HostOs::kUnix);  // the central pass still ran
}

TEST(ZipReader, DamageAndVersions) {
  // Local headers to the very end: no central directory, damaged.
  Bytes onlyLocal;
  onlyLocal.str("PK\x03\x04").u16(10).u16(0).u16(0).u32(0).u32(0).u32(3).u32(3).u16(1).u16(0).str("A").str("abc");
  arv::Archive& c1 = ReadBytes(onlyLocal.str());
  EXPECT_TRUE(c1.IsDamaged());
  EXPECT_EQ(c1.count, 1);
  EXPECT_EQ(c1.archiverName, "Zip v1.0");

  // A compressed size beyond the file: the end of the file cuts the
  // member's data. It is listed with its header's sizes (as 7-Zip lists
  // it; it was left out once), the walk ends, and the file is truncated.
  std::string z = MakeZip({Member{"OK", 1, 1, 0, 0}});
  Bytes bad;
  bad.str("PK\x03\x04").u16(20).u16(0).u16(0).u32(0).u32(0).u32(0x7FFFFFF0).u32(10).u16(3).u16(0).str("BIG");
  arv::Archive& c2 = ReadBytes(bad.str() + z);
  EXPECT_EQ(c2.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_EQ(c2.damage.offset, static_cast<std::int64_t>(bad.str().size() + z.size()));
  ASSERT_EQ(c2.count, 1);
  EXPECT_EQ(c2.Entry(1).name, "BIG");
  EXPECT_EQ(c2.Entry(1).packedSize, 0x7FFFFFF0);
}

TEST(ZipReader, CommentOnlyWithViewComments) {
  std::string zip = MakeZip({Member{"A", 1, 1, 0, 0}}, "Hello\r\nWorld");
  std::string plain = arvtest::ListBytes(zip);
  EXPECT_EQ(plain.find("Hello"), std::string::npos);
  std::string shown = arvtest::ListBytes(zip, {"-vc"});
  EXPECT_NE(shown.find("\r\nHello\r\nWorld\r\n"), std::string::npos);
  // A missing end record marks the archive damaged, whether comments are
  // shown or not (once only -vc, looking for the comment, found it).
  std::string cut = zip.substr(0, zip.rfind("PK\x05\x06"));
  for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"-vc"}}) {
    arv::Archive& c = ReadBytes(cut, switches);
    EXPECT_EQ(c.damage.reason, arv::DamageReason::kTruncated);
    EXPECT_EQ(c.count, 1);
  }
}

// The modification time of an extended timestamp (Unix seconds) or of the
// NTFS times (a FILETIME) stands for the DOS field, which the writer filled
// in its own zone. With -z0 the program's zone is UTC.
TEST(ZipReader, ExtraFieldTimesStandForTheDosField) {
  const std::uint32_t dos = arvtest::DosTime(1999, 12, 31, 23, 59, 58);
  const std::uint32_t unixTime = 1562258096;  // 2019-07-04 16:34:56 UTC
  const std::uint64_t fileTime = (std::uint64_t{1262304000} + 11644473600) * 10000000;  // 2010-01-01 00:00:00 UTC
  auto ut = [](unsigned flags, const std::string& times) {
    return Bytes().u16(0x5455).u16(static_cast<unsigned>(1 + times.size())).u8(flags).str(times).str();
  };
  auto ntfs = [](unsigned tag, std::uint64_t modified) {
    return Bytes().u16(0x000A).u16(32).u32(0).u16(tag).u16(24).u32(static_cast<std::uint32_t>(modified))
        .u32(static_cast<std::uint32_t>(modified >> 32)).zeros(16).str();
  };
  const std::string seconds = Bytes().u32(unixTime).str();
  const std::uint32_t fromUnix = arvtest::DosTime(2019, 7, 4, 16, 34, 56);
  const std::uint32_t fromFileTime = arvtest::DosTime(2010, 1, 1, 0, 0, 0);
  struct Case {
    const char* what;
    std::string extra;
    std::uint32_t time;
  } cases[] = {
      {"no extra field", "", dos},
      {"an extended timestamp", ut(0x01, seconds), fromUnix},
      {"with access and creation times after it", ut(0x07, seconds + seconds + seconds), fromUnix},
      {"an access time alone", ut(0x02, seconds), dos},
      {"a modification time cut short", ut(0x01, seconds.substr(0, 2)), dos},
      {"NTFS times", ntfs(1, fileTime), fromFileTime},
      {"an NTFS attribute of another tag", ntfs(2, fileTime), dos},
      {"an NTFS time of 0", ntfs(1, 0), dos},
      {"both: the NTFS time", ut(0x01, seconds) + ntfs(1, fileTime), fromFileTime},
      {"after a field of another id", Bytes().u16(0x7875).u16(3).u8(1).u8(1).u8(0).str() + ut(0x01, seconds),
       fromUnix},
  };
  for (const Case& c : cases) {
    Member m{"A.TXT", 1, 1, 0, dos};
    m.extra = c.extra;
    arv::Archive& cat = ReadBytes(MakeZip({m}), {"-z0"});
    ASSERT_EQ(cat.count, 1) << c.what;
    EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), c.time) << c.what;
  }
  // The time is local: five hours earlier in a zone five hours west.
  Member m{"A.TXT", 1, 1, 0, dos};
  m.extra = ut(0x01, seconds);
  EXPECT_EQ(static_cast<std::uint32_t>(ReadBytes(MakeZip({m}), {"-z5"}).Entry(1).time),
            arvtest::DosTime(2019, 7, 4, 11, 34, 56));
}

// An archive comment that is valid UTF-8, in an archive whose members come
// from Unix hosts, is shown as UTF-8 in UTF-8 output; elsewhere it is the
// code page's bytes.
TEST(ZipReader, UnixArchiveCommentsInUtf8) {
  const std::string comment = "Gr\xC3\xBC\xC3\x9F" "e";
  const std::string asCodePage = "Gr\xE2\x94\x9C\xE2\x95\x9D\xE2\x94\x9C\xC6\x92" "e";  // its bytes read in code page 437
  auto zip = [&](std::vector<unsigned> hosts, const std::string& text) {
    std::vector<Member> ms;
    for (unsigned h : hosts) {
      ms.push_back(Member{std::string(1, static_cast<char>('A' + ms.size())), 1, 1, 0, 0});
      ms.back().host = h;
    }
    return MakeZip(ms, text);
  };
  struct Case {
    const char* what;
    std::string archive;
    std::string shown;
  } cases[] = {
      {"from Unix", zip({3, 3}, comment), comment},
      {"from DOS", zip({0}, comment), asCodePage},
      {"from Unix and DOS", zip({3, 0}, comment), asCodePage},
      {"from Unix, not UTF-8", zip({3}, "Gr\x81\xE1" "e"), "Gr\xC3\xBC\xC3\x9F" "e"},
  };
  const arv::host::Charset before = arv::host::CurrentCharset();
  arv::host::SetCharset(arv::host::Charset::kUtf8);
  for (const Case& c : cases) {
    const std::string out = arvtest::ListBytes(c.archive, {"-vc"});
    EXPECT_NE(out.find("\r\n" + c.shown + "\r\n"), std::string::npos) << c.what << "\n" << out;
  }
  arv::host::SetCharset(arv::host::Charset::kCp437);
  EXPECT_NE(arvtest::ListBytes(zip({3}, comment), {"-vc"}).find("\r\n" + comment + "\r\n"), std::string::npos);
  arv::host::SetCharset(before);
}

TEST(ZipReader, SelfExtractingArchiveStartsAtTheImageEnd) {
  // An executable image of 3 pages, the last holding 100 bytes.
  Bytes exe;
  exe.str("MZ").u16(100).u16(3).zeros(2 * 512 + 100 - 6);
  std::string zip = MakeZip({Member{"INSIDE.TXT", 5, 5, 0, 0}});
  arv::Archive& cat = ReadBytes(exe.str() + zip);
  EXPECT_EQ(cat.formatId, arv::FormatId::kZip);
  EXPECT_EQ(cat.dataOffset, 2 * 512 + 100);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "INSIDE.TXT");
  std::string out = arvtest::ListBytes(exe.str() + zip);
  EXPECT_NE(out.find("(Self-Extracting Zip v2.0 Archive)"), std::string::npos);
}

// Every member is listed; beyond the member budget (ARVMAXMEMBERS) the
// note of the DOS program's 2,048.
TEST(ZipReader, MembersUpToTheBudget) {
  std::vector<Member> ms;
  for (int i = 0; i < 2049; ++i) ms.push_back(Member{"F" + std::to_string(i), 1, 1, 0, 0});
  std::string zip = MakeZip(ms);
  arv::Archive& cat = ReadBytes(zip);
  EXPECT_EQ(cat.count, 2049u);
  EXPECT_FALSE(cat.status.Has(arv::Status::kTooManyEntries));
  arvtest::TempDir d;
  d.Write("M.ZIP", zip);
  const std::string out = arvtest::RunArv({d.Slash() + "M.ZIP"}, {{"ARVMAXMEMBERS", "2048"}}).out;
  EXPECT_NE(out.find("\xFE This archive contains more files than ARV can process.\r\n"), std::string::npos);
  EXPECT_NE(out.find("2048 Files."), std::string::npos);
  EXPECT_NE(arvtest::RunArv({d.Slash() + "M.ZIP"}).out.find("2049 Files."), std::string::npos);
}

TEST(ZipReader, ArchiverVersionIsTheLowByteOfVersionNeeded) {
  // Some zippers put their host in the high byte of "version needed".
  for (bool unixFirst : {false, true}) {
    Member a{"A", 1, 1, 0, 0}, b{"B", 1, 1, 0, 0};
    (unixFirst ? a : b).version = 0x030A;
    (unixFirst ? b : a).version = 0x0014;
    EXPECT_EQ(ReadBytes(MakeZip({a, b})).archiverName, "Zip v2.0") << unixFirst;
  }
}

TEST(ZipReader, BytesThatAreNoHeaderHideNoMember) {
  Member one{"ONE", 3, 3, 0, 0}, two{"TWO", 4, 4, 0, 0}, three{"THREE", 5, 5, 0, 0};
  one.external = two.external = three.external = 0x20;
  // Between two members: the central directory names the rest, which are
  // listed from it, and the archive is damaged.
  one.gap = std::string("\0not a header\0", 15);
  arv::Archive& cat = ReadBytes(MakeZip({one, two, three}));
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(cat.Entry(2).name, "TWO");
  EXPECT_EQ(cat.Entry(3).origSize, 5);
  EXPECT_EQ(cat.Entry(3).attr, 0x20);
  EXPECT_EQ(cat.Entry(1).attr, 0x20);  // the members before the bytes still get their attributes
  // After the last member, in front of the central directory: nothing is
  // hidden, and the attributes are still found.
  one.gap.clear();
  three.gap = "junk";
  arv::Archive& after = ReadBytes(MakeZip({one, two, three}));
  EXPECT_FALSE(after.IsDamaged());
  ASSERT_EQ(after.count, 3);
  EXPECT_EQ(after.Entry(3).attr, 0x20);
}

TEST(ZipReader, SizeFieldsAreUnsigned) {
  // A 2.5 GiB file of zeros deflates to a few megabytes: its original size
  // fills the top bit of the 32-bit field, and is no damage.
  Member big{"ZEROS.BIN", 0xA0000000u, 8, 0, 0};
  arv::Archive& cat = ReadBytes(MakeZip({big}));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).origSize, 0xA0000000LL);
}

// A Zip64 archive laid out by hand: the header fields hold 0xFFFFFFFF and
// the Zip64 field (0x0001) the values; the end records lead to the central
// directory through the Zip64 locator.
std::string Zip64Archive(std::uint64_t orig, std::uint64_t packed, int members) {
  Bytes local, central;
  for (int i = 0; i < members; ++i) {
    const std::string name = "M" + std::to_string(i);
    const std::uint32_t offset = static_cast<std::uint32_t>(local.size());
    Bytes extra;
    extra.u16(1).u16(16).u32(static_cast<std::uint32_t>(orig)).u32(static_cast<std::uint32_t>(orig >> 32))
        .u32(static_cast<std::uint32_t>(packed)).u32(static_cast<std::uint32_t>(packed >> 32));
    local.str("PK\x03\x04").u16(45).u16(0).u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF)
        .u16(static_cast<unsigned>(name.size())).u16(static_cast<unsigned>(extra.size())).str(name).str(extra)
        .fill(static_cast<std::size_t>(packed), 'z');
    central.str("PK\x01\x02").u8(45).u8(3).u16(45).u16(0).u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF)
        .u16(static_cast<unsigned>(name.size())).u16(static_cast<unsigned>(extra.size())).u16(0).u16(0).u16(0)
        .u32(0100644u << 16).u32(offset).str(name).str(extra);
  }
  const std::uint64_t dirOffset = local.size(), dirSize = central.size(), record = dirOffset + dirSize;
  Bytes end64, locator, end;
  end64.str("PK\x06\x06").u32(44).u32(0).u16(45).u16(45).u32(0).u32(0).u32(members).u32(0).u32(members).u32(0)
      .u32(static_cast<std::uint32_t>(dirSize)).u32(0).u32(static_cast<std::uint32_t>(dirOffset)).u32(0);
  locator.str("PK\x06\x07").u32(0).u32(static_cast<std::uint32_t>(record)).u32(0).u32(1);
  end.str("PK\x05\x06").u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(0);
  return local.str() + central.str() + end64.str() + locator.str() + end.str();
}

TEST(ZipReader, Zip64FieldsAndEndRecords) {
  // A member of 5 GiB packed into 10 bytes, and one of 2^40.
  for (std::uint64_t orig : {5ull << 30, 1ull << 40}) {
    arv::Archive& cat = ReadBytes(Zip64Archive(orig, 10, 1));
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).origSize, static_cast<arv::i64>(orig));
    EXPECT_EQ(cat.Entry(1).packedSize, 10);
    EXPECT_EQ(cat.Entry(1).hostOs, arv::HostOs::kUnix);  // the central pass found the member
  }
  // More members than a 16-bit count holds: all of them.
  arv::Archive& many = ReadBytes(Zip64Archive(1, 1, 66000));
  EXPECT_EQ(many.count, 66000u);
  EXPECT_FALSE(many.status.Has(arv::Status::kTooManyEntries));
  EXPECT_FALSE(many.IsDamaged());
}

}  // namespace
