#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

struct Member {
  std::string name;
  std::uint32_t packed = 0, orig = 0, time = 0;
};

// The first word w, w + 1 bytes (an id and the NUL identification looks
// for at w + 2), the directory header at w + 3 and the 27-byte entries,
// then the packed data. count overrides the stored count when not -1.
std::string MakeQueasy(unsigned version, const std::string& dir, const std::vector<Member>& members, int count = -1) {
  Bytes b;
  b.u16(3).str("QEZ").u8(0);
  b.u16(version).u16(count < 0 ? static_cast<unsigned>(members.size()) : static_cast<unsigned>(count)).zeros(3);
  b.str(dir).u8(0);
  for (const Member& m : members) {
    std::string name = m.name;
    name.resize(13, '\0');
    b.str(name).u32(m.packed).u32(m.orig).u32(m.time).zeros(2);
  }
  for (const Member& m : members) b.fill(m.packed, '\x80');
  return b.str();
}

const char* const kQez = "\\TEST\\ARCHIVE.QEZ";

TEST(QueasyReader, MembersUnderTheDirectory) {
  const std::uint32_t t = DosTime(1993, 8, 9, 10, 11, 12);
  arv::Archive& cat = ReadBytes(
      MakeQueasy(12, "WORK\\SRC\\", {{"A.C", 10, 30, t}, {"B C.H", 5, 9, t + 1}, {"MAKEFILE", 20, 80, 0}}), {}, kQez);
  EXPECT_EQ(cat.formatId, arv::FormatId::kQueasy);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.archiverName, "Queasy v12");
  EXPECT_EQ(cat.resultCode, 44);
  ASSERT_EQ(cat.count, 3);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(a.path, "WORK\\SRC\\");
  EXPECT_EQ(a.name, "A.C");
  EXPECT_EQ(a.origSize, 30);
  EXPECT_EQ(a.packedSize, 10);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), t);  // DOS date and time as stored
  EXPECT_EQ(a.crc, -1);
  EXPECT_EQ(a.attr, arv::atArchive);
  EXPECT_EQ(cat.Entry(2).path + cat.Entry(2).name, "WORK\\SRC\\B_C.H");
  EXPECT_EQ(cat.Entry(3).path + cat.Entry(3).name, "WORK\\SRC\\MAKEFILE");

  // Without a directory name the members are at the root.
  arv::Archive& root = ReadBytes(MakeQueasy(1, "", {{"ONE", 1, 1, t}}), {}, kQez);
  EXPECT_EQ(root.archiverName, "Queasy v1");
  ASSERT_EQ(root.count, 1);
  EXPECT_EQ(root.Entry(1).path, "\\");
  // A directory with no members.
  arv::Archive& empty = ReadBytes(MakeQueasy(2, "X\\", {}) + std::string(40, '\x80'), {}, kQez);
  EXPECT_FALSE(empty.IsDamaged());
  EXPECT_EQ(empty.count, 0);
}

TEST(QueasyReader, CountedEntriesOnly) {
  // An entry the Catalog rejects is skipped and the reading goes on.
  arv::Archive& cat = ReadBytes(MakeQueasy(1, "", {{"A", 1, 1}, {"B", 0, 7}, {"C", 2, 2}}), {}, kQez);
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(2).name, "C");
  // A count beyond the end of the file: the entries there are zeros, not
  // members, and the archive is damaged.
  std::string cut = MakeQueasy(1, "D\\", {{"A", 1, 1}, {"B", 2, 2}}, 60000);
  arv::Archive& c = ReadBytes(cut, {}, kQez);
  EXPECT_TRUE(c.IsDamaged());
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(c.Entry(2).name, "B");
}

}  // namespace
