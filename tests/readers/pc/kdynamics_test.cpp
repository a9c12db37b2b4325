#include <cstdio>

#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;

const char kName[] = "\\TEST\\ARCHIVE.LIF";  // only .LIF files are taken for this format

std::string Hex(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// A member: the 54-byte header (time, packed and original size as eight
// hexadecimal digits each, ten more digits, the name at 34) and its data.
std::string Member(const std::string& name, const std::string& data, std::uint32_t time = 0,
                   const std::string& orig = "") {
  std::string n = name;
  n.resize(20, '\0');
  return Hex(time) + Hex(static_cast<std::uint32_t>(data.size())) +
         (orig.empty() ? Hex(static_cast<std::uint32_t>(data.size())) : orig) + "0123456789" + n + data;
}

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixture is written by make.py from the header layout.
TEST(KnowledgeDynamicsReader, Fixture) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/kdynamics/basic.lif")), {}, kName);
  EXPECT_EQ(cat.formatId, arv::FormatId::kKnowledgeDynamics);
  EXPECT_EQ(cat.archiverName, "Knowledge Dynamics");
  EXPECT_EQ(cat.resultCode, 38);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(FullName(a), "\\README.TXT");
  EXPECT_EQ(a.origSize, 64);
  EXPECT_EQ(a.packedSize, 64);
  EXPECT_EQ(a.crc, -1);
  EXPECT_EQ(a.attr, 0x20);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), DosTime(1993, 7, 14, 10, 30, 22));
  EXPECT_EQ(cat.Entry(2).origSize, 4096);
  // A name that fills its 20 bytes, with a blank and a slash.
  EXPECT_EQ(FullName(cat.Entry(3)), "SETUP\\READ_ME_NOW.TX");
}

TEST(KnowledgeDynamicsReader, HexadecimalFields) {
  arv::Archive& cat = ReadBytes(Member("A", "aa", DosTime(1999, 12, 31, 23, 59, 58), "0000ffff") + Member("B", "b"),
                                {}, kName);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).origSize, 65535);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(cat.Entry(2).name, "B");
}

TEST(KnowledgeDynamicsReader, DateFilterKeepsMembersWithinTheDates) {
  arv::Archive& cat = ReadBytes(Member("OLD", "a", DosTime(1993, 1, 1, 0, 0, 0)) +
                                    Member("MID", "b", DosTime(1995, 1, 1, 0, 0, 0)) +
                                    Member("NEW", "c", DosTime(1997, 1, 1, 0, 0, 0)),
                                {"-d1-1-94,12-31-96"}, kName);
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "MID");
}

TEST(KnowledgeDynamicsReader, DamagedArchives) {
  const std::string two = Member("ONE", "one") + Member("TWO", "two");
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"a header cut short at the end", two + Member("CUT", "cut").substr(0, 30), 2},
      // Only the first header is tested by identification: a later one
      // that is no header ends the walk.
      {"a number that is not hexadecimal", two + Member("BAD", "bad", 0, "0000FFFF") + Member("C", "c"), 2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes, {}, kName);
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

// Fixtures of this format are only taken as such under a .LIF name, which
// the damaged-file sweep does not give them: the fixture is cut here at
// every few bytes instead. A cut within a header loses that member and
// marks the archive damaged; a cut within a member's data keeps it, unless
// its packed size is more than the whole file.
TEST(KnowledgeDynamicsReader, EveryCutOfTheFixture) {
  const std::string whole = arvtest::ReadFile(arvtest::FixturePath("pc/kdynamics/basic.lif"));
  const std::size_t dataSizes[] = {64, 4096, 5};
  for (std::size_t n = 54; n < whole.size(); n += 7) {
    arv::Archive& cat = ReadBytes(whole.substr(0, n), {}, kName);
    ASSERT_EQ(cat.formatId, arv::FormatId::kKnowledgeDynamics) << n;
    std::size_t start = 0, listed = 0;
    bool damaged = false;
    for (std::size_t size : dataSizes) {
      if (n < start + 54) {
        damaged = n > start;
        break;
      }
      if (size > n) damaged = true;
      else ++listed;
      start += 54 + size;
      if (n < start) break;
    }
    EXPECT_EQ(cat.count, listed) << n;
    EXPECT_EQ(cat.IsDamaged(), damaged) << n;
  }
}

}  // namespace
