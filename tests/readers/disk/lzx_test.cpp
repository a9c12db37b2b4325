/*
 * Checks how LZX archives are identified, listed and reported as damaged, using both stored
 * fixtures and archives assembled in memory. An assembled archive is kInfo followed by one Entry
 * after another, and Entry seals each header with its own CRC, so a test that wants a bad entry
 * has to alter the finished bytes. ReadBytes turns the bytes into an Archive, whose entries,
 * comments and damage record are then compared with literal expectations. Many of those
 * expectations are byte offsets worked out from the header layout in Entry, so a change to that
 * layout moves them too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// Ten bytes, so the first entry starts at offset 10; the damage offsets below all count from
// there.
const std::string kInfo = std::string("LZX") + std::string(7, '\0');
constexpr std::uint32_t kRwed = 0x0F, kMerged = 0x01;

// Packs day, month from 0, years since 1970, hour, minute and second from the top bit down, in 5,
// 4, 6, 5, 6 and 6 bits. Nothing is masked, so a value too wide for its field would spill into the
// next one up. The year field ends at 1970 + 63 = 2033.
std::uint32_t LzxDate(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint32_t>(day) << 27 | static_cast<std::uint32_t>(month - 1) << 23 |
         static_cast<std::uint32_t>(year - 1970) << 17 | static_cast<std::uint32_t>(hour) << 12 |
         static_cast<std::uint32_t>(minute) << 6 | static_cast<std::uint32_t>(second);
}

// Tests fill this by position, so the order of the fields matters and new ones belong at the end.
struct Member {
  std::string name;
  // In a merged group every entry but the last has packed 0, and the last carries the packed size
  // of the whole group.
  std::uint32_t size = 0, packed = 0;
  unsigned protect = kRwed;
  unsigned flags = 0;
  std::string comment{};
  unsigned machine = 10;
  std::uint32_t date = LzxDate(2024, 5, 17, 14, 30, 8);
};

// An entry: the 31-byte header (its CRC over itself with the field zeroed,
// the name and the comment), the name, the comment, then `data` bytes.
std::string Entry(const Member& m, std::size_t data) {
  // Offsets in the finished entry: sizes at 2 and 6, machine at 10, flags at 12, comment length at
  // 14, date at 18, CRC at 26, name length at 30, name from 31.
  Bytes h;
  h.u8(m.protect).u8(0).u32(m.size).u32(m.packed).u8(m.machine).u8(2).u8(m.flags).u8(0);
  h.u8(static_cast<unsigned>(m.comment.size())).u8(10).u16(0).u32(m.date).u32(0xC0FFEE00);
  std::string s = h.str() + std::string(4, '\0') + static_cast<char>(m.name.size()) + m.name + m.comment;
  const std::uint32_t crc = arv::Crc32(s);
  // The CRC goes in low byte first, and only after it has been computed over the zeroed field.
  for (int i = 0; i < 4; ++i) s[26 + i] = static_cast<char>(crc >> (8 * i));
  // The filler is no real compressed stream. Its length is given apart from m.packed so that a
  // test can declare more data than it supplies.
  return s + std::string(data, 'd');
}

// A member with its own data, exactly as long as its packed size says.
std::string Single(const Member& m) { return Entry(m, m.packed); }

// Entries are numbered from 1, and a member at the top level comes out with a leading backslash.
std::vector<std::string> FullNames(const arv::Archive& cat) {
  std::vector<std::string> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back(cat.Entry(i).path + cat.Entry(i).name);
  return v;
}

// The fixtures as `lsar -L` lists them: names, sizes, CRCs, dates and
// protection bits (`lsar -t` passes both).
TEST(LzxReader, FixturesAsLsarListsThem) {
  struct Want {
    std::string name;
    int size;
    std::uint32_t crc;
    std::uint32_t time;
    arv::u16 attr;
  };
  const std::uint32_t may = arvtest::DosTime(2024, 5, 17, 14, 30, 8);
  const arv::u16 rwx = arv::atReadable | arv::atExecutable;
  struct Case {
    const char* file;
    std::vector<Want> members;
  } cases[] = {
      {"disk/lzx/stored.lzx",
       {{"\\README", 15, 0xC9ABFE28, may, static_cast<arv::u16>(rwx | arv::atArchive)},
        {"\\Locked", 7, 0xB5357789, may, static_cast<arv::u16>(rwx | arv::atReadOnly)},
        {"\\Empty", 0, 0, may, rwx},
        {"Docs\\Guide.txt", 180, 0x383D5B42, arvtest::DosTime(1999, 12, 31, 23, 59, 58), rwx}}},
      {"disk/lzx/merged.lzx",
       {{"\\One.txt", 400, 0x040F9E2D, may, rwx},
        {"\\Two.txt", 1200, 0xDC5DD009, may, rwx},
        {"\\Three.txt", 30, 0x92F6DA04, may, rwx},
        {"\\After", 16, 0x927DC3AB, may, rwx}}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)));
    EXPECT_EQ(cat.formatId, arv::FormatId::kLzx) << c.file;
    EXPECT_EQ(cat.archiverName, "LZX");
    EXPECT_EQ(cat.resultCode, 88);
    EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    // Must stop the test on a mismatch, since the loop below indexes c.members by entry number.
    ASSERT_EQ(cat.count, c.members.size()) << c.file;
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      const arv::CatalogEntry& e = cat.Entry(i);
      const Want& w = c.members[i - 1];
      EXPECT_EQ(e.path + e.name, w.name);
      EXPECT_EQ(e.origSize, w.size) << w.name;
      // Stored data: the packed sizes are the sizes, shared or not.
      EXPECT_EQ(e.packedSize, w.size) << w.name;
      EXPECT_EQ(static_cast<std::uint32_t>(e.crc), w.crc) << w.name;
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), w.time) << w.name;
      EXPECT_EQ(e.attr, w.attr) << w.name;
      EXPECT_EQ(e.hostOs, arv::HostOs::kAmiga);
    }
  }
}

TEST(LzxReader, MergedGroupsShareTheirPackedSize) {
  // 500 packed bytes for a group of 100 + 300 + 0 + 600, then a single
  // file.
  const std::string archive = kInfo + Entry({"A", 100, 0, kRwed, kMerged, "a comment"}, 0) +
                              Entry({"B", 300, 0, kRwed, kMerged}, 0) + Entry({"Empty", 0, 0, kRwed, kMerged}, 0) +
                              Entry({"C", 600, 500, kRwed, kMerged}, 500) + Single({"D", 50, 20, kRwed, 0, "", 0});
  arv::Archive& cat = ReadBytes(archive);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(FullNames(cat), (std::vector<std::string>{"\\A", "\\B", "\\Empty", "\\C", "\\D"}));
  // Each member gets its share of the 500 by original size out of 1000: 100 gives 50, 300 gives
  // 150, 0 gives 0 and 600 gives 300. D stands outside the group and keeps its own 20.
  const int packed[] = {50, 150, 0, 300, 20};
  for (arv::u16 i = 1; i <= cat.count; ++i) EXPECT_EQ(cat.Entry(i).packedSize, packed[i - 1]) << i;
  // D was written with machine 0 instead of the default 10.
  EXPECT_EQ(cat.Entry(5).hostOs, arv::HostOs::kDos);
  // Empty files at the end, whose group never comes, are sound.
  arv::Archive& tail = ReadBytes(kInfo + Single({"A", 10, 5}) + Entry({"E1", 0, 0}, 0) + Entry({"E2", 0, 0}, 0));
  EXPECT_FALSE(tail.IsDamaged());
  EXPECT_EQ(FullNames(tail), (std::vector<std::string>{"\\A", "\\E1", "\\E2"}));
}

// Each member's comment, single or in a merged group (whose entries are
// read a second time), in the listing after the member's row with -vc and
// in its JSON record; a member with none has none.
TEST(LzxReader, MemberComments) {
  const std::string fixture = arvtest::ReadFile(arvtest::FixturePath("disk/lzx/comments.lzx"));
  // 9 * 26 + 21 = 255 characters, the longest comment the one-byte length can hold.
  const std::string longer = [] {
    std::string s;
    for (int i = 0; i < 9; ++i)
      for (char c = 'A'; c <= 'Z'; ++c) s += c;
    return s + "0123456789ABCDEFGHIJK";
  }();
  arv::Archive& cat = ReadBytes(fixture, {"-vc"});
  EXPECT_FALSE(cat.IsDamaged());
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Notes", "First line\r\nSecond\tline \x1b[1m"}, {"One", "first of the group"}, {"Two", ""},
      {"Three", "last of the group"}, {"Long", longer}, {"Bare", ""}};
  ASSERT_EQ(cat.count, want.size());
  for (arv::u16 i = 1; i <= cat.count; ++i) {
    EXPECT_EQ(cat.Entry(i).name, want[i - 1].first);
    EXPECT_EQ(cat.MemberComment(i), want[i - 1].second) << want[i - 1].first;
  }
  // Sorted by name, each comment stays under its member; line ends and
  // tabs as they are, other controls in caret form.
  const std::string listed = arvtest::ListBytes(fixture, {"-vc", "-on"});
  // Bare sorts first and has no comment. It is searched for apart from the long run below, which
  // starts at Long and fixes every row and comment after it.
  const std::size_t bare = listed.find("  Bare\r\n");
  const std::size_t at = listed.find("  Long\r\n  " + longer + "\r\n"
                                     "         6           6  1.000  05-17-2024 02:30:08p  Notes\r\n"
                                     "  First line\r\n"
                                     "  Second\tline ^[[1m\r\n"
                                     "         4           4  1.000  05-17-2024 02:30:08p  One\r\n"
                                     "  first of the group\r\n"
                                     "         6           6  1.000  05-17-2024 02:30:08p  Three\r\n"
                                     "  last of the group\r\n"
                                     "         4           4  1.000  05-17-2024 02:30:08p  Two\r\n");
  EXPECT_NE(bare, std::string::npos) << listed;
  EXPECT_NE(at, std::string::npos) << listed;
  EXPECT_LT(bare, at);
  EXPECT_EQ(arvtest::ListBytes(fixture).find("first of the group"), std::string::npos);
  // JSON with -vc: the comment with its line ends as LF; no key where
  // there is none, nor without -vc.
  EXPECT_EQ(arvtest::ListBytes(fixture, {"-mj"}).find("\"comment\""), std::string::npos);
  const std::string json = arvtest::ListBytes(fixture, {"-mj", "-vc"});
  // The closing brace in the pattern also pins the comment as the last key of its record.
  EXPECT_NE(json.find("\"comment\":\"First line\\u000aSecond\\u0009line \\u001b[1m\"}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"path\":\"Two\""), std::string::npos);
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 7);  // the file and six members
  std::size_t commented = 0;
  for (std::size_t p = json.find("\"comment\":"); p != std::string::npos; p = json.find("\"comment\":", p + 1))
    ++commented;
  // Notes, One, Three and Long; Two and Bare have no comment and so no key.
  EXPECT_EQ(commented, 4u);
}

// Covers the last year the field can hold, a year before 1980, which is raised to the first DOS
// date, and parts out of range, which give -1. Those bad parts (month 13, hour 24, minute 60,
// second 61) still fit their bit fields, so each case spoils one part only.
TEST(LzxReader, Dates) {
  const struct {
    std::uint32_t stored;
    std::int32_t shown;
  } cases[] = {
      {LzxDate(2033, 12, 31, 23, 59, 58), static_cast<std::int32_t>(arvtest::DosTime(2033, 12, 31, 23, 59, 58))},
      {LzxDate(1975, 6, 1, 12, 0, 0), static_cast<std::int32_t>(arvtest::DosTime(1980, 1, 1, 0, 0, 0))},
      {LzxDate(2000, 13, 1, 12, 0, 0), -1},
      {LzxDate(2000, 1, 0, 12, 0, 0), -1},
      {LzxDate(2000, 1, 1, 24, 0, 0), -1},
      {LzxDate(2000, 1, 1, 12, 60, 0), -1},
      {LzxDate(2000, 1, 1, 12, 0, 61), -1},
  };
  for (const auto& c : cases) {
    arv::Archive& cat = ReadBytes(kInfo + Single({"A", 1, 1, kRwed, 0, "", 10, c.stored}));
    ASSERT_EQ(cat.count, 1);
    EXPECT_EQ(cat.Entry(1).time, c.shown) << std::hex << c.stored;
  }
}

TEST(LzxReader, DamagedArchives) {
  // Entry a is 31 + 1 + 5 = 37 bytes long, so the second entry starts at offset 47.
  const std::string a = Single({"A", 10, 5}), b = Single({"B", 20, 8});
  std::string badCrc = kInfo + a + b;
  badCrc[10 + a.size() + 31] ^= 1;  // the first byte of B's name
  // 33 bytes for G1 and 63 for G2, whose last 30 are the data of both.
  const std::string group = Entry({"G1", 40, 0, kRwed, kMerged}, 0) + Entry({"G2", 60, 30, kRwed, kMerged}, 30);
  struct Case {
    const char* what;
    std::string bytes;
    arv::DamageReason reason;
    // Where the damage is noted: the CRC field for a failed check (47 + 26 = 73), the entry's
    // start for a cut header (47), the name's start for a cut name (78), and the start of the data
    // when that is cut or missing. For the cut group that is 10 + 37 + 96 - 30 = 113.
    std::int64_t offset;
    // Members still listed despite the damage. A group whose data is cut short keeps its members,
    // while one whose data never comes, or an entry with an impossible packed size, is left out.
    std::vector<std::string> names;
  } cases[] = {
      {"a header CRC fails", badCrc, arv::DamageReason::kCheckFailed, 10 + static_cast<int>(a.size()) + 26, {"\\A"}},
      {"cut inside a header", (kInfo + a + b).substr(0, 10 + a.size() + 20), arv::DamageReason::kTruncated,
       10 + static_cast<int>(a.size()), {"\\A"}},
      {"cut inside a name", (kInfo + a + b).substr(0, 10 + a.size() + 31), arv::DamageReason::kTruncated,
       10 + static_cast<int>(a.size()) + 31, {"\\A"}},
      {"a group's data cut", (kInfo + a + group).substr(0, 10 + a.size() + group.size() - 10),
       arv::DamageReason::kTruncated, 10 + static_cast<int>(a.size() + group.size()) - 30, {"\\A", "\\G1", "\\G2"}},
      {"a group whose data never comes", kInfo + a + Entry({"G1", 40, 0, kRwed, kMerged}, 0),
       arv::DamageReason::kTruncated, 10 + static_cast<int>(a.size()) + 33, {"\\A"}},
      {"a packed size beyond the file", kInfo + a + Entry({"H", 5, 0xFFFFFFF0u}, 3), arv::DamageReason::kTruncated,
       10 + static_cast<int>(a.size()) + 32, {"\\A"}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kLzx) << c.what;
    EXPECT_EQ(cat.damage.reason, c.reason) << c.what;
    EXPECT_EQ(cat.damage.offset, c.offset) << c.what;
    EXPECT_EQ(FullNames(cat), c.names) << c.what;
  }
}

TEST(LzxReader, Identification) {
  // The 20 trailing bytes are too few for another header and must not keep the archive from being
  // recognised.
  const std::string good = kInfo + Single({"A", 10, 5}) + std::string(20, 'x');
  EXPECT_EQ(ReadBytes(good).formatId, arv::FormatId::kLzx);
  // "LZX" alone is no archive: text starting with it stays text.
  const std::string text = "LZX is an Amiga archiver, and this is a text about it.\r\n" + std::string(40, 'a');
  EXPECT_EQ(ReadBytes(text).formatId, arv::FormatId::kAsciiText);
  // One flipped bit in the first entry's name breaks its header CRC, and without a sound first
  // entry the file is not taken for LZX at all, rather than listed as damaged.
  std::string bad = good;
  bad[10 + 31] ^= 1;
  EXPECT_EQ(ReadBytes(bad).formatId, arv::FormatId::kNone);
  // A first entry longer than the bytes identification reads at first.
  const std::string longest = kInfo + Single({std::string(255, 'n'), 1, 1, kRwed, 0, std::string(255, 'c')});
  EXPECT_EQ(ReadBytes(longest).formatId, arv::FormatId::kLzx);
}

}  // namespace
