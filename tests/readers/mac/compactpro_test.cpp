#include <gtest/gtest.h>

#include "readers/mac/macbuild.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;
using macbuild::Be16;
using macbuild::Be32;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath(name)); }
std::uint32_t U(arv::i32 v) { return static_cast<std::uint32_t>(v); }

// A file record: the name length, the name and the 45-byte block.
std::string FileRecord(const std::string& name, std::uint32_t orig1, std::uint32_t orig2, std::uint32_t packed1,
                       std::uint32_t packed2, std::uint32_t time) {
  std::string b(45, '\0');
  b.replace(13, 4, Be32(time));
  b.replace(29, 16, Be32(orig1) + Be32(orig2) + Be32(packed1) + Be32(packed2));
  return std::string(1, static_cast<char>(name.size())) + name + b;
}

// An archive of forks bytes of data and a directory of count records (the
// bytes from D + 6 on).
std::string Archive(unsigned count, const std::string& records, std::size_t forks = 64) {
  return std::string("\x01\x01\0\0", 4) + Be32(static_cast<std::uint32_t>(8 + forks)) + std::string(forks, 'f') +
         Be32(0) + Be16(count) + records;
}

// The fixtures were laid out by make.py; "lsar -l basic.cpt" lists Read Me
// (312 bytes, 1993-11-02 10:20), the two forks of Picture (117 and 510
// bytes, 1994-06-30 18:45) and Empty (0 bytes, 1995-01-01 00:00).
TEST(CompactProReader, PlainMacBinaryAndBinHex) {
  struct Case {
    const char* file;
    const char* archiver;
    arv::u16 resultCode;
    arv::FormatId id;
    arv::i32 dataOffset;
    bool macBinaryDate;
  } cases[] = {
      {"mac/compactpro/basic.cpt", "Compact-Pro", 22, arv::FormatId::kCompactPro, 0, false},
      {"mac/compactpro/basic.bin", "Compact-Pro", 22, arv::FormatId::kCompactPro, 128, true},
      {"mac/compactpro/basic-built.bin", "Compact-Pro", 22, arv::FormatId::kCompactPro, 128, true},
      // A self-extracting application in MacBinary.
      {"mac/compactpro/sea.bin", "Compact-Pro", 22, arv::FormatId::kCompactProSea, 128, true},
      {"mac/compactpro/basic.hqx", "BinHex Compact-Pro", 58, arv::FormatId::kBinHex, 0, false},
      {"mac/compactpro/basic-built.hqx", "BinHex Compact-Pro", 58, arv::FormatId::kBinHex, 0, false},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-mt", "-z0"});
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, c.resultCode) << c.file;
    EXPECT_EQ(cat.formatId, c.id) << c.file;
    EXPECT_EQ(cat.dataOffset, c.dataOffset) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(U(cat.ArchiveTime()), c.macBinaryDate ? DosTime(1998, 9, 9, 9, 9, 8) : 0x1C8E5A31u) << c.file;
    ASSERT_EQ(cat.count, 3) << c.file;
    EXPECT_EQ(cat.Entry(1).path + cat.Entry(1).name, "\\Read_Me");
    EXPECT_EQ(cat.Entry(1).origSize, 312);
    EXPECT_EQ(U(cat.Entry(1).time), DosTime(1993, 11, 2, 10, 20, 30));
    EXPECT_EQ(cat.Entry(1).crc, -1);
    EXPECT_EQ(cat.Entry(1).attr, arv::atNone);
    EXPECT_EQ(cat.Entry(2).name, "Picture");
    EXPECT_EQ(cat.Entry(2).origSize, 117 + 510);
    EXPECT_EQ(cat.Entry(2).packedSize, 117 + 510);
    EXPECT_EQ(U(cat.Entry(2).time), DosTime(1994, 6, 30, 18, 45, 12));
    EXPECT_EQ(cat.Entry(3).name, "Empty");
    EXPECT_EQ(cat.Entry(3).origSize, 0);
  }
}

TEST(CompactProReader, LeadBytes) {
  const std::uint32_t t = macbuild::MacTime(1995, 5, 5, 5, 5, 4);
  // A 0 at D + 6 is passed over: the first record starts at D + 7.
  arv::Archive& zero = ReadBytes(Archive(1, std::string(1, '\0') + FileRecord("Alpha", 10, 0, 10, 0, t)));
  ASSERT_EQ(zero.count, 1);
  EXPECT_EQ(zero.Entry(1).name, "Alpha");
  // A 5 at D + 6 is a file record with a five-byte name from D + 7.
  arv::Archive& five = ReadBytes(Archive(1, FileRecord("Gamma", 7, 3, 7, 2, t)));
  ASSERT_EQ(five.count, 1);
  EXPECT_EQ(five.Entry(1).name, "Gamma");
  EXPECT_EQ(five.Entry(1).origSize, 10);
  EXPECT_EQ(five.Entry(1).packedSize, 9);
  EXPECT_EQ(U(five.Entry(1).time), DosTime(1995, 5, 5, 5, 5, 4));
  // A count of 0 reads no record.
  EXPECT_EQ(ReadBytes(Archive(0, FileRecord("Gamma", 7, 3, 7, 2, t))).count, 0);
  // Impossible sizes end the walk.
  arv::Archive& bad = ReadBytes(Archive(3, FileRecord("A", 1, 0, 1, 0, t) + FileRecord("B", 9, 0, 0, 0, t) +
                                               FileRecord("C", 1, 0, 1, 0, t)));
  EXPECT_TRUE(bad.IsDamaged());
  EXPECT_EQ(bad.count, 1);
  // A count beyond the records: the record the file cuts off is no entry.
  arv::Archive& cut = ReadBytes(Archive(2, FileRecord("A", 1, 0, 1, 0, t) + FileRecord("Cut", 1, 0, 1, 0, t).substr(0, 20)));
  EXPECT_TRUE(cut.IsDamaged());
  EXPECT_EQ(cut.count, 1);
  // Inside BinHex the same: a count far beyond the records ends where the
  // data does, with no records made up of nothing.
  arv::Archive& stream =
      ReadBytes(macbuild::BinHex("x.cpt", "PACT", "CPCT", Archive(500, FileRecord("A", 1, 0, 1, 0, t))), {"-mt"});
  EXPECT_EQ(stream.count, 1);
  EXPECT_EQ(stream.archiverName, "BinHex Compact-Pro");
}

// comment.cpt: a text record before the two files and one after them, all
// four counted. Not the layout lsar reads (it takes the byte at D + 6 for
// a comment's length), so lsar does not list it.
TEST(CompactProReader, CommentRecords) {
  const std::string cpt = Fixture("mac/compactpro/comment.cpt");
  arv::Archive& plain = ReadBytes(cpt);
  ASSERT_EQ(plain.count, 2);
  EXPECT_EQ(plain.Entry(2).name, "Picture");
  EXPECT_FALSE(plain.comment.HasText());
  const std::string listed = arvtest::ListBytes(cpt, {}, "\\T\\COMMENT.CPT");
  EXPECT_EQ(listed.find("This archive holds"), std::string::npos);

  arv::Archive& vc = ReadBytes(cpt, {"-vc"});
  ASSERT_EQ(vc.count, 2);
  EXPECT_TRUE(vc.comment.HasText());
  const std::string out = arvtest::ListBytes(cpt, {"-vc"}, "\\T\\COMMENT.CPT");
  const std::size_t first = out.find("This archive holds the files of the Compact Pro test.");
  const std::size_t closing = out.find("Closing words of the archive");
  const std::size_t listing = out.find("Read_Me");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(closing, std::string::npos) << out;
  EXPECT_LT(first, closing);
  EXPECT_LT(closing, listing);

  // The same inside BinHex (CR line ends), with -vc.
  const std::string hqx = arvtest::ListBytes(Fixture("mac/compactpro/comment.hqx"), {"-mt", "-vc"}, "\\T\\COMMENT.HQX");
  EXPECT_NE(hqx.find("(BinHex Compact-Pro Archive)"), std::string::npos) << hqx;
  EXPECT_LT(hqx.find("Second line of the comment."), hqx.find("Picture"));
}

std::string Record(const std::string& name, std::uint32_t orig, std::uint32_t packed, unsigned date, unsigned time) {
  arvtest::Bytes r;
  std::string n = name;
  n.resize(16, '\0');
  r.u32(0).str(n).u32(orig).u32(packed).u16(date).u16(time);
  return r;
}

// The CP-Shrink fixtures were laid out by make.py (cpshrink/).
TEST(CpShrinkReader, Records) {
  arv::Archive& cat = ReadBytes(Fixture("mac/cpshrink/basic.cpz"), {}, "\\T\\BASIC.CPZ");
  EXPECT_EQ(cat.formatId, arv::FormatId::kCpShrink);
  EXPECT_EQ(cat.archiverName, "CP-Shrink");
  EXPECT_EQ(cat.resultCode, 23);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(a.path + a.name, "\\README.DOC");
  EXPECT_EQ(a.origSize, 4096);
  EXPECT_EQ(a.packedSize, 1500);
  // The date word (offset 28) is the high half, the time word the low.
  EXPECT_EQ(U(a.time), DosTime(1991, 10, 4, 14, 2, 36));
  EXPECT_EQ(a.crc, -1);
  EXPECT_EQ(a.attr, arv::atArchive);
  EXPECT_EQ(cat.Entry(2).name, "MY_FILE.TXT");
  EXPECT_EQ(cat.Entry(3).name, "SIXTEENCHARS.DAT");  // fills its field: no zero byte

  // The extension decides: the same bytes under another name are no
  // CP-Shrink archive.
  EXPECT_NE(ReadBytes(Fixture("mac/cpshrink/basic.cpz"), {}, "\\T\\BASIC.DAT").formatId, arv::FormatId::kCpShrink);

  // A record that the end of the file cuts off adds nothing.
  arv::Archive& cut = ReadBytes(Fixture("mac/cpshrink/short.cpz"), {}, "\\T\\SHORT.CPZ");
  EXPECT_TRUE(cut.IsDamaged());
  EXPECT_EQ(cut.count, 2);

  // Members that fail a date filter are not kept at all.
  arvtest::Bytes f;
  f.u16(2).zeros(6).str(Record("OLD.TXT", 5, 5, (1985 - 1980) << 9 | 1 << 5 | 1, 0))
      .str(Record("NEW.TXT", 5, 5, (1995 - 1980) << 9 | 1 << 5 | 1, 0)).str("0123456789");
  arv::Archive& filtered = ReadBytes(f, {"-d1-1-90,12-31-99"}, "\\T\\F.CPZ");
  ASSERT_EQ(filtered.count, 1);
  EXPECT_EQ(filtered.Entry(1).name, "NEW.TXT");
}

}  // namespace
