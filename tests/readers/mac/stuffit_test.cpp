#include <gtest/gtest.h>

#include "readers/mac/macbuild.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;
using macbuild::Be16;
using macbuild::Be32;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("mac/stuffit/" + name)); }
std::uint32_t U(arv::i32 v) { return static_cast<std::uint32_t>(v); }

// A 112-byte entry header and its forks (stored).
std::string Entry(const std::string& name, std::uint32_t rsrc, std::uint32_t data, std::uint32_t rsrcPacked,
                  std::uint32_t dataPacked, std::uint32_t mtime, int nameLength = -1) {
  std::string h(112, '\0');
  h[2] = static_cast<char>(nameLength < 0 ? name.size() : nameLength);
  h.replace(3, name.size(), name);
  h.replace(66, 8, "TEXTttxt");
  h.replace(76, 24, Be32(mtime) + Be32(mtime) + Be32(rsrc) + Be32(data) + Be32(rsrcPacked) + Be32(dataPacked));
  return h + std::string(rsrcPacked + dataPacked, 'p');
}

std::string Archive(unsigned count, const std::string& entries) {
  return "SIT!" + Be16(count) + Be32(22 + static_cast<std::uint32_t>(entries.size())) + "rLau" + '\x01' +
         std::string(7, '\0') + entries;
}

// The fixtures were laid out by make.py and extracted by macunpack; "lsar
// -L basic.sit" lists ReadMe (300 bytes, 1994-05-17 09:41:10), the two
// forks of Sales Chart (300 and 768 bytes, 1995-12-31 23:59:58) and
// Notes<0xA5> v2 (12 bytes, 1996-02-29 08:05:04), all stored.
TEST(StuffItReader, PlainMacBinaryAndBinHex) {
  struct Case {
    const char* file;
    const char* archiver;
    arv::u16 resultCode;
    arv::FormatId id;
    arv::i32 dataOffset;
    std::uint32_t archiveTime;  // 0: the file's own date
  } cases[] = {
      {"basic.sit", "StuffIt!", 46, arv::FormatId::kStuffIt, 0, 0},
      // macstream's MacBinary and the builder's: the archive's date is the
      // MacBinary modification time.
      {"basic.bin", "StuffIt!", 46, arv::FormatId::kStuffIt, 128, DosTime(1997, 7, 1, 12, 0, 0)},
      {"basic-built.bin", "StuffIt!", 46, arv::FormatId::kStuffIt, 128, DosTime(1997, 7, 1, 12, 0, 0)},
      // binhex's BinHex (LF) and the builder's (CR LF).
      {"basic.hqx", "BinHex StuffIt!", 58, arv::FormatId::kBinHex, 0, 0},
      {"basic-built.hqx", "BinHex StuffIt!", 58, arv::FormatId::kBinHex, 0, 0},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-mt", "-z0"});
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, c.resultCode) << c.file;
    EXPECT_EQ(cat.formatId, c.id) << c.file;
    EXPECT_EQ(cat.dataOffset, c.dataOffset) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    if (c.archiveTime != 0) EXPECT_EQ(U(cat.ArchiveTime()), c.archiveTime) << c.file;
    else EXPECT_EQ(U(cat.ArchiveTime()), 0x1C8E5A31u) << c.file;  // the test file's date
    ASSERT_EQ(cat.count, 3) << c.file;
    const arv::CatalogEntry& a = cat.Entry(1);
    EXPECT_EQ(a.path + a.name, "\\ReadMe");
    EXPECT_EQ(a.origSize, 300);
    EXPECT_EQ(a.packedSize, 300);
    EXPECT_EQ(U(a.time), DosTime(1994, 5, 17, 9, 41, 10));
    EXPECT_EQ(a.crc, -1);
    EXPECT_EQ(a.attr, arv::atNone);
    // Both forks: the sums of their sizes.
    const arv::CatalogEntry& b = cat.Entry(2);
    EXPECT_EQ(b.name, "Sales_Chart");
    EXPECT_EQ(b.origSize, 300 + 768);
    EXPECT_EQ(b.packedSize, 300 + 768);
    EXPECT_EQ(U(b.time), DosTime(1995, 12, 31, 23, 59, 58));
    EXPECT_EQ(cat.Entry(3).name, "Notes__v2");
    EXPECT_EQ(cat.Entry(3).origSize, 12);
  }
  // Macintosh times follow the zone like Unix times.
  EXPECT_EQ(U(ReadBytes(Fixture("basic.sit"), {"-z5"}).Entry(1).time), DosTime(1994, 5, 17, 4, 41, 10));
}

TEST(StuffItReader, CountsAndNames) {
  // A count of 0 lists nothing.
  arv::Archive& empty = ReadBytes(Fixture("empty.sit"));
  EXPECT_EQ(empty.archiverName, "StuffIt!");
  EXPECT_EQ(empty.count, 0);
  EXPECT_FALSE(empty.IsDamaged());

  // A count beyond the entries present: the missing header is no entry.
  arv::Archive& shortSit = ReadBytes(Fixture("short.sit"));
  EXPECT_EQ(shortSit.count, 2);
  EXPECT_TRUE(shortSit.IsDamaged());

  // A name length above 81 takes 81 bytes, running on over the type, the
  // creator, the Finder flags and the two times (each byte outside
  // '!'..'~' made '_').
  const std::string name = "A name of sixty-three characters, which is the longest one.....";
  ASSERT_EQ(name.size(), 63u);
  const std::uint32_t t = macbuild::MacTime(1999, 1, 1);
  arv::Archive& longName = ReadBytes(Archive(1, Entry(name, 0, 5, 0, 5, t, 200)));
  ASSERT_EQ(longName.count, 1);
  std::string want = name + "TEXTttxt" + std::string(2, '\0') + Be32(t) + Be32(t);
  for (char& c : want)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) c = '_';
  ASSERT_EQ(want.size(), 81u);
  EXPECT_EQ(longName.Entry(1).path + longName.Entry(1).name, "\\" + want);
  EXPECT_EQ(longName.Entry(1).origSize, 5);
}

// Impossible sizes: the reader goes on to its count, in a file and in the
// data fork of a BinHex block alike (one reader reads both).
TEST(StuffItReader, DamageInAFileAndInBinHex) {
  const std::string entries = Entry("one", 0, 4, 0, 4, 0) + Entry("bad", 0, 9, 0, 0, 0) + Entry("two", 0, 3, 0, 3, 0);
  const std::string sit = Archive(3, entries);
  for (const bool binhex : {false, true}) {
    SCOPED_TRACE(binhex);
    arv::Archive& a = binhex ? ReadBytes(macbuild::BinHex("x.sit", "SIT!", "SIT!", sit), {"-mt"}) : ReadBytes(sit);
    EXPECT_TRUE(a.IsDamaged());
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.Entry(2).name, "two");
    EXPECT_EQ(a.archiverName, binhex ? "BinHex StuffIt!" : "StuffIt!");
  }

  // A count beyond the entries present inside BinHex: the data fork and
  // the text run out, and the walk ends there.
  arv::Archive& more = ReadBytes(macbuild::BinHex("x.sit", "SIT!", "SIT!", Archive(40, Entry("one", 0, 4, 0, 4, 0))),
                                 {"-mt"});
  EXPECT_EQ(more.count, 1);
  EXPECT_TRUE(more.IsDamaged());
}

}  // namespace
