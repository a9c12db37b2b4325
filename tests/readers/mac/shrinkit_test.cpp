#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// A NuFX date and time: second, minute, hour, year - 1900, day - 1,
// month - 1, then a filler and the weekday.
std::string When(int year, int month, int day, int hour, int minute, int second) {
  return Bytes().u8(second).u8(minute).u8(hour).u8(year - 1900).u8(day - 1).u8(month - 1).u8(0).u8(0);
}

struct Thread {
  unsigned threadClass, kind;
  std::string data;             // the stored bytes
  std::uint32_t length = 0;     // thread length; the data's size when 0
};

struct Record {
  std::string oldName;
  std::vector<Thread> threads;
  std::string modWhen = When(1994, 5, 17, 14, 30, 0);
  unsigned attribCount = 64;
};

// A record: id, header CRC, attribute count, version, thread count, the
// file-system and access fields, the three dates, then the attribute
// section padded to its count with the old-style name length as its last
// word; the old-style name, the thread records and the threads' data.
std::string MakeRecord(const Record& r) {
  Bytes h;
  h.str("N\xF5" "F\xD8").u16(0).u16(r.attribCount).u16(0).u32(static_cast<std::uint32_t>(r.threads.size()))
      .u16(1).u16(':').u32(0xE3).u32(4).u32(0).u16(1).str(r.modWhen).str(r.modWhen).zeros(8);
  std::string s = h.str();
  s.resize(r.attribCount - 2, '\0');
  s += Bytes().u16(static_cast<unsigned>(r.oldName.size())).str(r.oldName).str();
  std::string data;
  for (const Thread& t : r.threads) {
    std::uint32_t length = t.length ? t.length : static_cast<std::uint32_t>(t.data.size());
    s += Bytes().u16(t.threadClass).u16(0).u16(t.kind).u16(0).u32(length).u32(static_cast<std::uint32_t>(t.data.size()));
    data += t.data;
  }
  return s + data;
}

// The master header: id, CRC, record count, creation and modification
// dates, version, and padding to 48 bytes.
std::string MakeArchive(const std::vector<Record>& records, std::uint32_t count = 0xFFFFFFFF) {
  if (count == 0xFFFFFFFF) count = static_cast<std::uint32_t>(records.size());
  Bytes b;
  b.str("N\xF5" "F\xE9l\xE5").u16(0).u32(count).str(When(1990, 1, 1, 0, 0, 0)).str(When(1996, 3, 4, 5, 6, 8))
      .u16(2).zeros(8).u32(0).zeros(6);
  std::string s = b.str();
  for (const Record& r : records) s += MakeRecord(r);
  return s;
}

Thread DataFork(const std::string& data) { return Thread{2, 0, data}; }

std::string FullName(const arv::CatalogEntry& e) { return e.path + e.name; }

// The fixtures were made by nulib2 3.1 (make.sh): its records have 60-byte
// attribute sections, an empty old-style name and a filename thread, a
// comment thread and a data or disk-image thread. Names and lengths are
// those "nulib2 -v" lists (packed sizes add up to its "Comp" total); the
// record dates are the member files' times, which "nulib2 -x" gives back;
// the archive date is the master header's "Mod". nulib2 keeps ":" as the
// separator, and the names are listed as stored.
TEST(ShrinkItReader, ArchivesMadeByNulib2) {
  struct Member {
    const char* name;
    arv::i32 orig, packed;
    std::uint32_t time;
  };
  struct Case {
    const char* file;
    std::uint32_t archiveTime;
    std::vector<Member> members;
  } cases[] = {
      {"files.shk",
       DosTime(1996, 3, 4, 5, 6, 10),
       {{"\\README.TXT", 16, 16, DosTime(1994, 5, 17, 14, 30, 0)},
        {"\\docs:MANUAL.TXT", 2592, 694, DosTime(1996, 2, 29, 23, 59, 58)},
        {"\\with space", 1, 1, DosTime(1991, 3, 15, 17, 45, 30)},
        {"\\docs:sub:DEEP.TXT", 5, 5, DosTime(2001, 1, 2, 3, 4, 6)}}},
      {"disk.shk", DosTime(1997, 8, 9, 10, 11, 12), {{"\\DISK.PO", 143360, 746, DosTime(1995, 1, 2, 3, 4, 6)}}},
      {"stored.shk",
       DosTime(1998, 12, 31, 23, 59, 58),
       {{"\\README.TXT", 16, 16, DosTime(1994, 5, 17, 14, 30, 0)}, {"\\with space", 1, 1, DosTime(1991, 3, 15, 17, 45, 30)}}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(std::string("mac/shrinkit/") + c.file)));
    EXPECT_EQ(cat.formatId, arv::FormatId::kShrinkIt) << c.file;
    EXPECT_EQ(cat.archiverName, "ShrinkIt/NuFX") << c.file;
    EXPECT_EQ(cat.resultCode, 65) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(static_cast<std::uint32_t>(cat.ArchiveTime()), c.archiveTime) << c.file;
    ASSERT_EQ(cat.count, c.members.size()) << c.file;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      const Member& m = c.members[i];
      EXPECT_EQ(FullName(e), m.name) << c.file;
      EXPECT_EQ(e.origSize, m.orig) << m.name;
      EXPECT_EQ(e.packedSize, m.packed) << m.name;
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), m.time) << m.name;
      EXPECT_EQ(e.crc, -1);
      EXPECT_EQ(e.attr, 0x20);
      EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
    }
  }
}

// Records of a 64-byte attribute section with one data thread and the name
// in the old-style field, as older archivers write them.
TEST(ShrinkItReader, OldStyleRecords) {
  std::vector<Record> records = {
      Record{"MY FILE/ONE", {DataFork(std::string(300, 'a'))}, When(1989, 12, 31, 23, 59, 58)},
      Record{"TWO", {DataFork("bb")}},
      Record{"THREE", {DataFork("ccc")}},
  };
  // The count says two: the third record is not read.
  arv::Archive& cat = ReadBytes(MakeArchive(records, 2));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  // The name keeps its bytes: the blank and the slash stay.
  EXPECT_EQ(FullName(cat.Entry(1)), "\\MY FILE/ONE");
  EXPECT_EQ(cat.Entry(1).origSize, 300);
  EXPECT_EQ(cat.Entry(1).packedSize, 300);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), DosTime(1989, 12, 31, 23, 59, 58));
  EXPECT_EQ(FullName(cat.Entry(2)), "\\TWO");
  // The archive date is the master header's, not the file's.
  EXPECT_EQ(static_cast<std::uint32_t>(cat.ArchiveTime()), DosTime(1996, 3, 4, 5, 6, 8));

  arv::Archive& none = ReadBytes(MakeArchive(records, 0));
  EXPECT_EQ(none.count, 0);
  EXPECT_FALSE(none.IsDamaged());
}

// Several threads in a record: only the forks count in the sizes, and the
// filename thread names the member when the old-style name is empty.
TEST(ShrinkItReader, Threads) {
  Record forks{"", {Thread{3, 0, std::string("APP.FILE") + std::string(24, '\0'), 8}, Thread{0, 1, "a comment"},
                    DataFork(std::string(100, 'd')), Thread{2, 2, std::string(40, 'r'), 70}}};
  forks.attribCount = 58;
  // A filename thread whose length claims more than it stores: the name
  // stops at its own stored bytes.
  Record claim{"", {Thread{3, 0, "SHORT", 500}, DataFork("x")}};
  claim.attribCount = 60;
  // The old-style name wins over a filename thread.
  Record both{"OLD", {Thread{3, 0, "NEW"}, DataFork("yy")}};
  arv::Archive& cat = ReadBytes(MakeArchive({forks, claim, both, Record{"LAST", {DataFork("z")}}}));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 4);
  EXPECT_EQ(FullName(cat.Entry(1)), "\\APP.FILE");
  EXPECT_EQ(cat.Entry(1).origSize, 170);   // data 100, resource fork 70
  EXPECT_EQ(cat.Entry(1).packedSize, 140);  // stored 100 and 40
  EXPECT_EQ(FullName(cat.Entry(2)), "\\SHORT");
  EXPECT_EQ(FullName(cat.Entry(3)), "\\OLD");
  EXPECT_EQ(cat.Entry(3).origSize, 2);
  EXPECT_EQ(FullName(cat.Entry(4)), "\\LAST");  // the walk stayed in step
}

// A name of 255 bytes or more is cut to 255, and the walk stays in step
// with the record.
TEST(ShrinkItReader, LongNamesAreKeptWhole) {
  const std::string longName = std::string(190, 'D') + "\\" + std::string(109, 'n');
  arv::Archive& cat = ReadBytes(MakeArchive({Record{longName, {DataFork("abc")}}, Record{"NEXT", {DataFork("q")}}}));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).path, std::string(190, 'D') + "\\");
  EXPECT_EQ(cat.Entry(1).name, std::string(109, 'n'));
  EXPECT_EQ(cat.Entry(1).origSize, 3);
  EXPECT_EQ(FullName(cat.Entry(2)), "\\NEXT");
}

TEST(ShrinkItReader, DamagedRecords) {
  const Record good{"GOOD", {DataFork("good data")}};
  // One whole record, and a count of two.
  const std::string one = MakeArchive({good}, 2);
  Record small = good;
  small.attribCount = 56;
  std::string badId = MakeArchive({good, good});
  badId[MakeArchive({good}).size() + 3] = 'X';
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"the count promises more records than the file holds", MakeArchive({good}, 3), 1},
      {"a record header cut short", one + MakeRecord(good).substr(0, 40), 1},
      {"thread records cut short", one + MakeRecord(Record{"CUT", {DataFork("a"), DataFork("b")}}).substr(0, 90), 1},
      {"no record id", badId, 1},
      {"an attribute section too short for its fields", MakeArchive({good, small}), 1},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.archiverName, "ShrinkIt/NuFX") << c.what;
  }
}

}  // namespace
