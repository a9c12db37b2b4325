#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ListBytes;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/gzip/" + name)); }

// The files gzip and pigz made (make.sh). Names, sizes, CRCs and times are
// those `gzip -lvN` lists with TZ=UTC (for a multi-member file it, too,
// gives the trailer of the last member); the archived size is the file
// less the header, its fields and the 8-byte trailer.
TEST(GzipReader, RealFilesListAsGzipDoes) {
  struct Case {
    const char* file;
    const char* fullName;
    int orig, packed;
    std::uint32_t crc, time;
  };
  const Case cases[] = {
      {"named.gz", "\\fox.txt", 45, 72 - 18 - 8, 0xeb50cc6a, DosTime(2003, 4, 5, 6, 7, 8)},
      // gzip -n stores time 0: no time, shown as a blank date.
      {"noname.gz", "\\<undefined>", 45, 64 - 10 - 8, 0xeb50cc6a, 0xFFFFFFFFu},
      {"stdin.gz", "\\<undefined>", 360, 69 - 10 - 8, 0xfb7e7e86, DosTime(1996, 11, 30, 22, 33, 44)},
      {"comment.gz", "\\eight.txt", 360, 105 - 46 - 8, 0xfb7e7e86, DosTime(1996, 11, 30, 22, 33, 44)},
      {"empty.gz", "\\empty-member.txt", 0, 37 - 27 - 8, 0, DosTime(2012, 1, 1, 0, 0, 0)},
      // The first member's header, the last member's trailer.
      {"multi.gz", "\\fox.txt", 360, 151 - 18 - 8, 0xfb7e7e86, DosTime(2003, 4, 5, 6, 7, 8)},
      // A header CRC after a UTF-8 name and the comment (7zz lists it alike).
      {"hcrc.gz", "\\Gr\xC3\xBC\xC3\x9F" "e.txt", 45, 96 - 42 - 8, 0xeb50cc6a, DosTime(2003, 4, 5, 4, 7, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kGzip);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, "GNU Zip");
    EXPECT_EQ(cat.resultCode, 28);
    EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
    EXPECT_FALSE(cat.status.Has(arv::Status::kMultiVolume));
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, c.fullName);
    EXPECT_EQ(e.origSize, c.orig);
    EXPECT_EQ(e.packedSize, c.packed);
    EXPECT_EQ(static_cast<std::uint32_t>(e.crc), c.crc);
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), c.time);
    EXPECT_EQ(e.attr, arv::atArchive);
    EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
    EXPECT_EQ(e.utf8, std::string(c.file) == "hcrc.gz");
  }
}

TEST(GzipReader, ProgramListsTheRealFile) {
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("unix/gzip/named.gz"), "-z0", "-mx"});
  EXPECT_NE(r.out.find("(GNU Zip Archive)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\n0000002d 0000002e 0020 2e8530e4 eb50cc6a \\fox.txt\r\n"), std::string::npos) << r.out;
  // The header's time is shown in the zone of TZ.
  arvtest::RunResult z =
      arvtest::RunArv({arvtest::FixturePath("unix/gzip/named.gz"), "-vodtsn", "-df2"}, {{"TZ", "CET-1"}});
  EXPECT_NE(z.out.find("       45 2003-04-05 07:07:08  EB50CC6A fox.txt\r\n"), std::string::npos) << z.out;
}

TEST(GzipReader, CommentOnlyWithViewComments) {
  std::string gz = Fixture("comment.gz");
  EXPECT_EQ(ListBytes(gz).find("made for the listing test"), std::string::npos);
  EXPECT_NE(ListBytes(gz, {"-vc"}).find("\r\nmade for the listing test\r\n"), std::string::npos);
}

// A header with the flags and optional fields in their order (the header
// CRC after the comment, the early header's encryption header last), some
// compressed bytes and the trailer.
struct Header {
  unsigned flags = 0;
  std::uint32_t mtime = 1000000000;  // 2001-09-09 01:46:40 UTC
  std::string extra, name, comment;
};

std::string MakeGzip(const Header& h, const std::string& data = "DATA", std::uint32_t crc = 0x12345678,
                     std::uint32_t orig = 99) {
  Bytes b;
  b.u8(0x1F).u8(0x8B).u8(8).u8(h.flags).u32(h.mtime).u8(0).u8(3);
  if (h.flags & 0x04) b.u16(static_cast<unsigned>(h.extra.size())).str(h.extra);
  if (h.flags & 0x08) b.str(h.name).u8(0);
  if (h.flags & 0x10) b.str(h.comment).u8(0);
  if (h.flags & 0x02) b.u16(0xC4C4);  // header CRC
  if (h.flags & 0x20) b.fill(12, 'E');
  b.str(data).u32(crc).u32(orig);
  return b.str();
}

TEST(GzipReader, HeaderFlags) {
  const std::string data(40, 'd');  // with the trailer, the archived size is 48 or 40
  struct Case {
    const char* what;
    unsigned flags;
    arv::u16 attr;
    int orig, packed;
    const char* fullName;
  };
  const Case cases[] = {
      {"text", 0x01, 0x0120, 99, 40, "\\<undefined>"},
      {"extra field skipped", 0x0C, 0x0020, 99, 40, "\\NAME.TXT"},
      {"name and comment", 0x18, 0x0020, 99, 40, "\\NAME.TXT"},
      {"header CRC after the name", 0x0A, 0x0020, 99, 40, "\\NAME.TXT"},
      {"encrypted", 0x28, 0x0220, 99, 40, "\\NAME.TXT"},
      {"all", 0x3F, 0x0320, 99, 40, "\\NAME.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Header h;
    h.flags = c.flags;
    h.extra = "AB\x04\x00wxyz";
    h.name = "NAME.TXT";
    h.comment = "a comment";
    arv::Archive& cat = ReadBytes(MakeGzip(h, data), {"-z0"});
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 1);
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path + e.name, c.fullName);
    EXPECT_EQ(e.attr, c.attr);
    EXPECT_EQ(e.origSize, c.orig);
    EXPECT_EQ(e.packedSize, c.packed);
    EXPECT_EQ(static_cast<std::uint32_t>(e.crc), 0x12345678u);
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), DosTime(2001, 9, 9, 1, 46, 40));
    EXPECT_FALSE(cat.status.Has(arv::Status::kMultiVolume));
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), (c.flags & 0x20) != 0);
  }
  Header encrypted;
  encrypted.flags = 0x22;
  std::string out = ListBytes(MakeGzip(encrypted, data));
  EXPECT_EQ(out.find("multipartite"), std::string::npos) << out;
  EXPECT_NE(out.find("\xFE This archive contains passworded files.\r\n"), std::string::npos);
}

TEST(GzipReader, FieldsAreReadToTheirNul) {
  // A name longer than a member name holds: the comment after it is still
  // read from its start, and the archived size counts from the data.
  Header h;
  h.flags = 0x18;
  h.name = std::string(3000, 'n');
  h.comment = "after the name";
  std::string gz = MakeGzip(h);
  arv::Archive& cat = ReadBytes(gz);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, std::string(1023, 'n'));
  EXPECT_EQ(cat.Entry(1).packedSize, 4);
  std::string out = ListBytes(gz, {"-vc"});
  EXPECT_NE(out.find("\r\nafter the name\r\n"), std::string::npos) << out;
}

TEST(GzipReader, CutAndHostileHeadersEndAsDamaged) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string head = Bytes().u8(0x1F).u8(0x8B).u8(8).u8(0x08).u32(0).u8(0).u8(3).str();
  std::string extraHead = Bytes().u8(0x1F).u8(0x8B).u8(8).u8(0x04).u32(0).u8(0).u8(3).str();
  std::string crcHead = Bytes().u8(0x1F).u8(0x8B).u8(8).u8(0x06).u32(0).u8(0).u8(3).str();
  const Case cases[] = {
      // The name runs to the end of the file without its NUL.
      {"name without NUL", head + std::string(40, 'n')},
      // The extra length points far past the end.
      {"extra beyond the file", extraHead + Bytes().u16(0xFFFF).str() + std::string(30, 'e')},
      {"extra beyond the file, then a header CRC", crcHead + Bytes().u16(0xFFFF).str() + std::string(30, 'e')},
      // Fields end 2 bytes before the end: the trailer would overlap them.
      {"no room for the trailer", head + std::string(20, 'n') + '\0' + "xy"},
      // The data is gone, the trailer claims an original size.
      {"no data", head + std::string(21, 'n') + '\0' + Bytes().u32(1).u32(1000).str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.bytes.size(), 32u);
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kGzip);
    EXPECT_TRUE(cat.IsDamaged());
    EXPECT_EQ(cat.count, 0);
    EXPECT_EQ(cat.archiverName, "GNU Zip");
  }
}

TEST(GzipReader, TrailerSizeAndTimeAreUnsigned) {
  // gzip -1 of a 2.5 GiB file: the trailer's size has its top bit set.
  // A time after 19 January 2038 (touch -d @2147483648) is still a date.
  Header h;
  h.mtime = 0x80000000u;
  arv::Archive& cat = ReadBytes(MakeGzip(h, std::string(40, 'd'), 0, 0xA0000000u), {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).origSize, 0xA0000000LL);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(2038, 1, 19, 3, 14, 8));
}

}  // namespace
