#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

// Big-endian byte builder for the headers of this format.
class Be {
 public:
  Be& u8(unsigned v) { s_ += static_cast<char>(v); return *this; }
  Be& u16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
  Be& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Be& str(const std::string& t) { s_ += t; return *this; }
  Be& zeros(std::size_t n) { s_.append(n, '\0'); return *this; }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

constexpr std::uint32_t kMacEpochToUnix = 2082844800;

// One entry header: first block (48 bytes before the name for a folder or
// a file without password) and the second block of version 1.
std::string Entry(const std::string& name, std::uint32_t next, bool folder, std::uint32_t dataLength,
                  std::uint16_t children = 0, std::uint32_t resource = 0, std::uint8_t flags = 0,
                  std::uint32_t stamp = 0) {
  const unsigned first = 48 + static_cast<unsigned>(name.size());
  Be e;
  e.u32(0xA5A5A5A5).u8(1).u8(0).u16(first).u8(0).u8(flags | (folder ? 0x40 : 0)).u32(stamp).u32(stamp).u32(0).u32(next)
      .u32(0).u16(static_cast<unsigned>(name.size())).u16(0).u32(dataLength).u32(folder ? 0 : dataLength).u16(0).u16(0);
  if (folder) e.u16(children);
  else e.u8(0).u8(0);
  e.str(name);
  e.u16(resource ? 1 : 0).u16(0).str("TEXTttxt").u16(0).zeros(22);
  if (resource) e.u32(resource).u32(resource).u16(0).u16(0).u8(0).u8(0);
  return e.str();
}

std::string ArchiveHeader(std::uint16_t count, std::uint32_t first) {
  std::string text = "StuffIt (c)1997-1998 Aladdin Systems, Inc., http://www.aladdinsys.com/StuffIt/\r\n";
  Be h;
  h.str(text).u8(0x1A).u8(0).u8(5).u8(0).u32(0).u32(100).u16(count).u32(first).u16(0);
  return h.str();
}

// The fixtures against `lsar -l`: the same entries (lsar lists the two
// forks of a file apart; here a member's sizes are their sums), folders,
// and the encrypted member.
TEST(StuffIt5Reader, FixturesAsLsarListsThem) {
  struct Member {
    const char* name;
    int size;
    bool folder, encrypted;
  };
  struct Case {
    const char* file;
    std::vector<Member> members;
  } cases[] = {
      {"mac/stuffit5/basic.sit",
       {{"\\Read_Me", 60, false, false},
        {"Documents\\", 0, true, false},
        {"Documents\\Notes", 564, false, false},
        {"Documents\\Empty_Folder\\", 0, true, false},
        {"Documents\\Deeper\\", 0, true, false},
        {"Documents\\Deeper\\Last/One", 20, false, false},
        {"\\Resource_only", 64, false, false}}},
      {"mac/stuffit5/encrypted.sit", {{"\\Open", 14, false, false}, {"\\Secret", 96, false, true}}},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kStuffIt5) << c.file;
    EXPECT_EQ(cat.archiverName, "StuffIt 5") << c.file;
    EXPECT_EQ(cat.resultCode, 77) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    ASSERT_EQ(cat.count, c.members.size()) << c.file;
    bool anyEncrypted = false;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      const Member& m = c.members[i];
      EXPECT_EQ(e.path + e.name, m.name) << c.file;
      EXPECT_EQ(e.origSize, m.size) << m.name;
      EXPECT_EQ(e.packedSize, m.size) << m.name;  // stored forks
      EXPECT_EQ((e.attr & arv::atDirectory) != 0, m.folder) << m.name;
      EXPECT_EQ((e.attr & arv::atEncrypted) != 0, m.encrypted) << m.name;
      EXPECT_EQ(e.hostOs, arv::HostOs::kMac) << m.name;
      anyEncrypted |= m.encrypted;
    }
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), anyEncrypted) << c.file;
  }
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("mac/stuffit5/basic.sit")), {"-z0"});
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(1998, 11, 2, 9, 30, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(2).time), arvtest::DosTime(1998, 11, 3, 10, 0, 0));
}

TEST(StuffIt5Reader, LinksThatDoNotLeadOn) {
  const std::uint32_t stamp = 915148800 + kMacEpochToUnix;  // 1999-01-01
  // Two top-level files: A at 100, B after A's header and data.
  std::string a = Entry("A", 0, false, 3, 0, 0, 0, stamp);
  const std::uint32_t bAt = 100 + static_cast<std::uint32_t>(a.size()) + 3;
  a = Entry("A", bAt, false, 3, 0, 0, 0, stamp);
  std::string b = Entry("B", 0, false, 2, 0, 0, 0, stamp);
  std::string good = ArchiveHeader(2, 100) + a + "aaa" + b + "bb";
  ASSERT_EQ(ReadBytes(good).count, 2);
  ASSERT_FALSE(ReadBytes(good).IsDamaged());

  // B's next link points back at A, with a count that asks for more.
  std::string loop = ArchiveHeader(5, 100) + a + "aaa" + Entry("B", 100, false, 2) + "bb";
  // A folder that is its own first child.
  std::string selfFolder = ArchiveHeader(1, 100) + Entry("F", 0, true, 100, 3);
  // A count beyond the entries: the next link of the last is 0, the archive
  // header, which is no entry.
  std::string tooMany = ArchiveHeader(3, 100) + a + "aaa" + b + "bb";
  // A first offset beyond the file.
  std::string beyond = ArchiveHeader(1, 0x7FFFFFF0) + a;
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"a link back to an entry read before", loop, 2},
      {"a folder that holds itself", selfFolder, 1},
      {"more entries counted than linked", tooMany, 2},
      {"a first entry beyond the file", beyond, 0},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kStuffIt5) << c.what;
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

// Folders nested deeper than 256 levels: listed to that depth, and the
// archive noted as too deeply nested.
TEST(StuffIt5Reader, DeepFoldersAreCutWithANote) {
  constexpr int kLevels = 300;
  std::string body;
  std::uint32_t at = 100;
  for (int i = 0; i < kLevels; ++i) {
    const std::uint32_t size = static_cast<std::uint32_t>(Entry("F", 0, true, 0, 1).size());
    body += Entry("F", 0, true, at + size, 1);
    at += size;
  }
  body += Entry("LAST", 0, false, 1) + "x";
  arv::Archive& cat = ReadBytes(ArchiveHeader(1, 100) + body);
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTooDeep);
  EXPECT_EQ(cat.count, 256);
}

TEST(StuffIt5Reader, ResourceForkSizesFollowTheSecondBlock) {
  std::string e = Entry("Both forks", 0, false, 10, 0, 7);
  std::string bytes = ArchiveHeader(1, 100) + e + std::string(17, 'x');
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "Both_forks");
  EXPECT_EQ(cat.Entry(1).origSize, 17);
  EXPECT_EQ(cat.Entry(1).packedSize, 17);
}

}  // namespace
