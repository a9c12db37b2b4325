#include "catalog/archive.h"

#include <gtest/gtest.h>

#include "catalog/totals.h"
#include "common/settings.h"
#include "support/pipeline.h"

namespace arv {
namespace {

// A bound of 1000 bytes, as a reader of a 1000-byte file passes it.
constexpr i64 kFile = 1000;

Archive::Added Add(Archive& a, i64 orig, i64 packed, const std::string& name, u16 attr = 0) {
  return a.AddEntry(orig, packed, 0, 0, attr, name, HostOs::kUnknown, false, kFile);
}

TEST(Archive, RefusesImpossibleSizes) {
  Archive a;
  EXPECT_EQ(Add(a, 100, 0, "A"), Archive::Added::kBadSize);  // data of a member that stores none
  EXPECT_EQ(Add(a, 0, 0, "EMPTY"), Archive::Added::kYes);
  EXPECT_EQ(Add(a, -1, 5, "NEG"), Archive::Added::kBadSize);
  EXPECT_EQ(Add(a, 5, 1001, "TOOBIG"), Archive::Added::kBadSize);  // packed beyond the file
  EXPECT_EQ(a.count, 1);
  EXPECT_FALSE(a.IsDamaged());  // the frame says why; the archive only refuses
}

TEST(Archive, NameSplitAndLimits) {
  Archive a;
  Add(a, 1, 1, "README.TXT");
  Add(a, 1, 1, "DOCS\\README.TXT");
  Add(a, 1, 1, "\\");
  Add(a, 1, 1, "D\\" + std::string(70, 'N'));
  Add(a, 1, 1, std::string(200, 'P') + "\\X");
  // Names and paths are kept whole up to 1023 bytes each.
  Add(a, 1, 1, std::string(1100, 'L') + "\\" + std::string(1100, 'M'));
  ASSERT_EQ(a.count, 6);
  EXPECT_EQ(a.Entry(1).path, "\\");
  EXPECT_EQ(a.Entry(1).name, "README.TXT");
  EXPECT_EQ(a.Entry(2).path, "DOCS\\");
  EXPECT_EQ(a.Entry(3).path, "\\");
  EXPECT_EQ(a.Entry(3).name, "");
  EXPECT_EQ(a.Entry(4).name, std::string(70, 'N'));
  EXPECT_EQ(a.Entry(5).path, std::string(200, 'P') + "\\");
  EXPECT_EQ(a.Entry(6).path, std::string(1023, 'L'));
  EXPECT_EQ(a.Entry(6).name.size(), 1023u);
  EXPECT_TRUE(a.status.Has(Status::kLongNames));  // the 70-character name
}

TEST(Archive, LongNamesAndPasswordStatus) {
  struct Case {
    const char* name;
    bool longName;
  } cases[] = {{"A.B.C", true}, {"ABCDEFGHIJKLM", true}, {"ABCDEFGH.TXT", false}, {".PROFILE", false}};
  Archive a;
  for (const Case& c : cases) {
    a.status.Clear(Status::kLongNames);
    Add(a, 1, 1, c.name);
    EXPECT_EQ(a.status.Has(Status::kLongNames), c.longName) << c.name;
  }
  Add(a, 1, 1, "NOATTR", 0xFFFF);
  EXPECT_FALSE(a.status.Has(Status::kPassworded));
  Add(a, 1, 1, "SECRET", atEncrypted);
  EXPECT_TRUE(a.status.Has(Status::kPassworded));
  // A member dropped by the filter keeps what it said of the archive.
  a.DropLastEntry();
  EXPECT_TRUE(a.status.Has(Status::kPassworded));
}

// No cap but the member budget (ARVMAXMEMBERS): beyond it, the note and
// nothing more kept, as the DOS program did at its 2,048.
TEST(Archive, MembersUpToTheBudget) {
  arvtest::FreshRun({});
  Archive all;
  for (int i = 0; i < 100000; ++i) Add(all, 0, 0, "D\\F" + std::to_string(i));
  EXPECT_EQ(all.count, 100000u);
  EXPECT_FALSE(all.status.Has(Status::kTooManyEntries));
  EXPECT_EQ(all.FindEntry("D\\F99999"), 100000u);  // the index grows with them
  EXPECT_EQ(all.FindEntry("D\\F5000"), 5001u);
  StartUpSettings().memberBudget = 2048;
  Archive a;
  for (int i = 0; i < 2049; ++i) Add(a, 0, 0, "F" + std::to_string(i));
  EXPECT_EQ(a.count, 2048u);
  EXPECT_TRUE(a.status.Has(Status::kTooManyEntries));
  EXPECT_EQ(a.Entry(2048).name, "F2047");
  EXPECT_EQ(Add(a, 0, 0, "MORE"), Archive::Added::kNoRoom);
  arvtest::FreshRun({});
}

TEST(Archive, FindEntry) {
  Archive a;
  EXPECT_EQ(a.FindEntry("A.TXT"), 0);
  Add(a, 1, 1, "A.TXT");
  Add(a, 1, 1, "D\\B.TXT");
  Add(a, 1, 1, "A.TXT");
  EXPECT_EQ(a.FindEntry("A.TXT"), 1);  // the first of equal names
  EXPECT_EQ(a.FindEntry("\\A.TXT"), 1);
  EXPECT_EQ(a.FindEntry("D\\B.TXT"), 2);
  EXPECT_EQ(a.FindEntry("d\\b.txt"), 0);  // exact, case-sensitive
  Add(a, 1, 1, "C");  // added after the first lookup
  EXPECT_EQ(a.FindEntry("C"), 4);
  Add(a, 1, 1, "E");
  a.DropLastEntry();
  EXPECT_EQ(a.FindEntry("E"), 0);
  // In order, a pass finds what FindEntry finds: the first entry of a name
  // that occurs twice, the next one of a name that occurs once.
  EntryIndex cursor = 0;
  for (const char* name : {"A.TXT", "D\\B.TXT", "A.TXT", "C", "NONE"}) {
    EntryIndex before = cursor;
    EXPECT_EQ(a.FindEntryInOrder(name, cursor), a.FindEntry(name)) << name;
    if (a.FindEntry(name) == 0) {
      EXPECT_EQ(cursor, before);
    }
  }
  EXPECT_EQ(cursor, 4u);
  // The same in an archive large enough to be hashed.
  Archive big;
  for (int i = 0; i < 40; ++i) Add(big, 1, 1, i == 30 ? "N5" : "N" + std::to_string(i));
  cursor = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string name = i == 30 ? "N5" : "N" + std::to_string(i);
    EXPECT_EQ(big.FindEntryInOrder(name, cursor), big.FindEntry(name)) << name;
  }
}

// A member's comment stays with its member when the listing reorders or
// swaps them, goes with a dropped member, and is gone for the next file;
// while members stream to a sink only the last member's is held.
TEST(Archive, MemberCommentsFollowTheirMembers) {
  struct Sink final : EntrySink {
    Archive* a = nullptr;
    std::vector<std::string> seen;
    void Take(const CatalogEntry& e) override {
      seen.push_back(e.name + "=" + std::string(a->MemberComment(a->count)));
    }
  };
  Archive a;
  for (const char* name : {"A", "B", "C", "D"}) Add(a, 1, 1, name);
  a.SetMemberComment(2, "second");
  a.SetMemberComment(4, "fourth");
  a.SetMemberComment(3, "");  // none
  const auto comments = [&] {
    std::string s;
    for (EntryIndex i = 1; i <= a.count; ++i) s += a.Entry(i).name + "=" + std::string(a.MemberComment(i)) + " ";
    return s;
  };
  EXPECT_EQ(comments(), "A= B=second C= D=fourth ");
  a.Reorder({3, 1, 0, 2});
  EXPECT_EQ(comments(), "D=fourth B=second A= C= ");
  a.SwapEntries(1, 4);
  EXPECT_EQ(comments(), "C= B=second A= D=fourth ");
  a.SetMemberComment(1, "now third");
  EXPECT_EQ(comments(), "C=now third B=second A= D=fourth ");
  // Added after the reordering, then dropped: its comment goes with it.
  Add(a, 1, 1, "E");
  a.SetMemberComment(5, "fifth");
  a.DropLastEntry();
  Add(a, 1, 1, "F");
  EXPECT_EQ(comments(), "C=now third B=second A= D=fourth F= ");
  a.ResetForFile();
  Add(a, 1, 1, "G");
  EXPECT_EQ(comments(), "G= ");

  Sink sink;
  sink.a = &a;
  a.ResetForFile();
  a.StreamTo(&sink);
  for (const char* name : {"H", "I", "J"}) {
    Add(a, 1, 1, name);
    if (std::string(name) != "I") a.SetMemberComment(a.count, std::string("of ") + name);
    sink.Take(a.Entry(a.count));
  }
  a.StreamTo(nullptr);
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"H=of H", "I=", "J=of J"}));
}

TEST(Archive, TheFirstDamageIsKeptAndAResetForgetsEverything) {
  Archive a;
  a.MarkDamaged(DamageReason::kTruncated, 120);
  a.MarkDamaged(DamageReason::kCheckFailed, 300);
  EXPECT_TRUE(a.IsDamaged());
  EXPECT_EQ(a.damage.reason, DamageReason::kTruncated);
  EXPECT_EQ(a.damage.offset, 120);
  EXPECT_STREQ(DamageText(a.damage.reason), "file ends inside a header");
  a.status.Set(Status::kMultiVolume);
  a.resultCode = 77;
  a.dataOffset = 12;
  a.remarks.push_back("said");
  Add(a, 1, 1, "X");
  a.ResetForFile();
  EXPECT_FALSE(a.IsDamaged());
  EXPECT_EQ(a.damage.offset, -1);
  EXPECT_FALSE(a.status.Has(Status::kMultiVolume));
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.resultCode, Archive::kNoResultCode);
  EXPECT_EQ(a.dataOffset, 0);
  EXPECT_TRUE(a.remarks.empty());
  EXPECT_EQ(a.archiverName, "Unknown");
}

// A file that is not identified sets no result code: the run keeps the last
// one (the exit code of -ri and the JSON objects show it).
TEST(RunTotals, AFileWithoutResultCodeLeavesTheLastOne) {
  RunTotals t;
  Archive a;
  a.resultCode = 50;
  a.status.Set(Status::kPassworded);
  a.MarkDamaged(DamageReason::kLoop, 4);
  t.Took(a);
  a.ResetForFile();
  t.Took(a);
  EXPECT_EQ(t.resultCode, 50);
  EXPECT_FALSE(t.lastStatus.Has(Status::kPassworded));
  EXPECT_FALSE(t.lastDamaged);
}

}  // namespace
}  // namespace arv
