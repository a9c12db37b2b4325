#include <gtest/gtest.h>

#include "readers/mac/macbuild.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;
using macbuild::Be16;
using macbuild::Be32;

std::string Fixture(const std::string& name) {
  return arvtest::ReadFile(arvtest::FixturePath("mac/diskdoubler/" + name));
}
std::uint32_t U(arv::i32 v) { return static_cast<std::uint32_t>(v); }

constexpr long long kAfterData = -1000000;

// A 152-byte record and its data; the link places the next record after
// the data unless given.
std::string Record(const std::string& name, std::uint32_t o1, std::uint32_t p1, std::uint32_t o2, std::uint32_t p2,
                   std::uint32_t time, long long link = kAfterData, int nameLength = -1) {
  std::string r(152, '\0');
  r[16] = static_cast<char>(nameLength < 0 ? name.size() : nameLength);
  r.replace(17, name.size(), name);
  const std::uint32_t k = link == kAfterData ? 28 + p1 + p2 : static_cast<std::uint32_t>(link);
  r.replace(82, 12, Be32(k) + Be32(0) + Be32(time));
  r.replace(136, 16, Be32(o1) + Be32(p1) + Be32(o2) + Be32(p2));
  return r + std::string(p1 + p2, 'd');
}

std::string Archive(unsigned count, const std::string& records) {
  std::string h(70, '\0');
  h.replace(0, 4, "DDAR");
  h.replace(6, 2, Be16(count));
  return h + records;
}

// The fixtures were laid out by make.py (neither lsar nor macunpack reads
// this layout, see there): Letter 2000/700, Budget 96 with a first fork
// stored as is (0/500) and a second 1000/400, Icon<0xA5> 0/64.
TEST(DiskDoublerReader, PlainMacBinaryAndBinHex) {
  struct Case {
    const char* file;
    const char* archiver;
    arv::u16 resultCode;
    arv::i32 dataOffset;
  } cases[] = {
      {"basic.dd", "DiskDoubler", 60, 0},
      {"basic.bin", "DiskDoubler", 60, 128},
      {"basic.hqx", "BinHex DiskDoubler", 58, 0},
      {"basic-built.hqx", "BinHex DiskDoubler", 58, 0},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-mt", "-z0"});
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, c.resultCode) << c.file;
    EXPECT_EQ(cat.dataOffset, c.dataOffset) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    ASSERT_EQ(cat.count, 3) << c.file;
    EXPECT_EQ(cat.Entry(1).path + cat.Entry(1).name, "\\Letter");
    EXPECT_EQ(cat.Entry(1).origSize, 2000);
    EXPECT_EQ(cat.Entry(1).packedSize, 700);
    EXPECT_EQ(U(cat.Entry(1).time), DosTime(1996, 4, 1, 8, 30, 0));
    EXPECT_EQ(cat.Entry(1).attr, arv::atNone);
    EXPECT_EQ(cat.Entry(2).name, "Budget_96");
    EXPECT_EQ(cat.Entry(2).origSize, 500 + 1000);  // the first fork's 0 is its packed size
    EXPECT_EQ(cat.Entry(2).packedSize, 500 + 400);
    EXPECT_EQ(cat.Entry(3).name, "Icon_");
    EXPECT_EQ(cat.Entry(3).origSize, 64);
  }
  EXPECT_EQ(ReadBytes(Fixture("basic.dd")).formatId, arv::FormatId::kDiskDoubler);
  // A MacBinary file of another type or creator is not read as DiskDoubler.
  const std::string dd = Fixture("basic.dd");
  const std::uint32_t t = macbuild::MacTime(1999, 3, 3);
  EXPECT_EQ(ReadBytes(macbuild::MacBinary("x", "APPLDSEA", dd, t)).formatId, arv::FormatId::kDiskDoubler);
  EXPECT_NE(ReadBytes(macbuild::MacBinary("x", "APPLOTHR", dd, t)).formatId, arv::FormatId::kDiskDoubler);
}

TEST(DiskDoublerReader, CountsNamesAndLinks) {
  const std::uint32_t t = macbuild::MacTime(1996, 4, 1);
  EXPECT_EQ(ReadBytes(Archive(0, Record("A", 1, 1, 0, 0, t))).count, 0);
  // A file that ends before its first record lists no record of zeros.
  arv::Archive& none = ReadBytes(Archive(3, "").substr(0, 60));
  EXPECT_EQ(none.formatId, arv::FormatId::kDiskDoubler);
  EXPECT_EQ(none.count, 0);

  // A name length above 65 takes 65 characters: the name stays in its field.
  arv::Archive& longName = ReadBytes(Archive(1, Record(std::string(65, 'n'), 0, 5, 0, 0, t, kAfterData, 200)));
  ASSERT_EQ(longName.count, 1);
  EXPECT_EQ(longName.Entry(1).name, std::string(65, 'n'));
  EXPECT_EQ(longName.Entry(1).packedSize, 5);

  // backlink.dd: a link of -124 leads back to the record itself; the file
  // reader reads it again until its count (5) is done.
  arv::Archive& back = ReadBytes(Fixture("backlink.dd"));
  EXPECT_EQ(back.count, 5);
  for (arv::u16 i = 1; i <= back.count; ++i) EXPECT_EQ(back.Entry(i).name, "Again");

  // Inside BinHex the same reader reads the data fork: the link back stays
  // within what the fork's window holds, and the record is read again.
  arv::Archive& stream =
      ReadBytes(macbuild::BinHex("x.dd", "APPL", "DSEA", arvtest::ReadFile(arvtest::FixturePath("mac/diskdoubler/backlink.dd"))),
                {"-mt"});
  EXPECT_EQ(stream.count, 5);
  EXPECT_EQ(stream.Entry(5).name, "Again");
  EXPECT_EQ(stream.archiverName, "BinHex DiskDoubler");

  // Impossible sizes (an original size with nothing packed) end the walk.
  arv::Archive& bad = ReadBytes(Archive(3, Record("A", 0, 4, 0, 0, t) + Record("B", 9, 0, 0, 0, t) +
                                               Record("C", 0, 4, 0, 0, t)));
  EXPECT_TRUE(bad.IsDamaged());
  EXPECT_EQ(bad.count, 1);
}

}  // namespace
