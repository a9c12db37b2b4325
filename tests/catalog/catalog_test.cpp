/*
 * Checks how Catalog takes in, stores, finds and resets entries, and which flags it raises along
 * the way. Each test starts with a fresh catalog over an in-memory file, feeds it through AddEntry
 * and reads back count, flags and the stored entries. Entries are numbered from 1, which leaves 0
 * free as FindEntry's answer for no match.
 */
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include "host/file.h"
#include "support/pipeline.h"

namespace arv {
namespace {

// A Catalog whose open file is 1000 bytes long, as AddEntry's size check
// needs one.
class CatalogTest : public ::testing::Test {
 protected:
  // The memory file has to be installed before Open can find it by name.
  void SetUp() override {
    host::InstallMemoryFile("\\T\\F", std::string(1000, 'x'));
    cat.ResetForFile();
    cat.file.Open("\\T\\F");
  }
  void TearDown() override {
    cat.file.Close();
    host::RemoveMemoryFiles();
  }
  Catalog cat;
};

// 100 bytes cannot come from 0 packed bytes, so that entry is refused, while 0 from 0 is a valid
// empty member. The flag is cleared by hand in between, so the last check shows that the later bad
// sizes raise it again.
TEST_F(CatalogTest, RejectsImpossibleSizes) {
  cat.AddEntry(100, 0, 0, 0, 0, "A", HostOs::kUnknown);
  EXPECT_TRUE(cat.damaged);
  EXPECT_EQ(cat.count, 0);
  cat.damaged = false;
  cat.AddEntry(0, 0, 0, 0, 0, "EMPTY", HostOs::kUnknown);
  EXPECT_EQ(cat.count, 1);
  cat.AddEntry(-1, 5, 0, 0, 0, "NEG", HostOs::kUnknown);
  cat.AddEntry(5, 1001, 0, 0, 0, "TOOBIG", HostOs::kUnknown);  // packed beyond the file
  EXPECT_TRUE(cat.damaged);
  EXPECT_EQ(cat.count, 1);
}

// The split falls at the backslash, which stays with the path; a bare name gets the path "\".
TEST_F(CatalogTest, NameSplitAndLimits) {
  cat.AddEntry(1, 1, 0, 0, 0, "README.TXT", HostOs::kUnknown);
  cat.AddEntry(1, 1, 0, 0, 0, "DOCS\\README.TXT", HostOs::kUnknown);
  cat.AddEntry(1, 1, 0, 0, 0, "\\", HostOs::kUnknown);
  cat.AddEntry(1, 1, 0, 0, 0, "D\\" + std::string(70, 'N'), HostOs::kUnknown);
  cat.AddEntry(1, 1, 0, 0, 0, std::string(200, 'P') + "\\X", HostOs::kUnknown);
  // Names and paths are kept whole up to 1023 bytes each.
  cat.AddEntry(1, 1, 0, 0, 0, std::string(1100, 'L') + "\\" + std::string(1100, 'M'), HostOs::kUnknown);
  ASSERT_EQ(cat.count, 6);
  EXPECT_EQ(cat.Entry(1).path, "\\");
  EXPECT_EQ(cat.Entry(1).name, "README.TXT");
  EXPECT_EQ(cat.Entry(2).path, "DOCS\\");
  EXPECT_EQ(cat.Entry(3).path, "\\");
  EXPECT_EQ(cat.Entry(3).name, "");
  EXPECT_EQ(cat.Entry(4).name, std::string(70, 'N'));
  EXPECT_EQ(cat.Entry(5).path, std::string(200, 'P') + "\\");
  // The path is 1100 letters and a backslash, so the cut at 1023 also loses the closing backslash.
  EXPECT_EQ(cat.Entry(6).path, std::string(1023, 'L'));
  EXPECT_EQ(cat.Entry(6).name.size(), 1023u);
  EXPECT_TRUE(cat.TestFlags(stLongNames));  // the 70-character name
}

// A long name is one that does not fit 8.3: a second dot or a 13th character is enough, while
// ABCDEFGH.TXT just fits.
TEST_F(CatalogTest, LongNamesAndPasswordFlags) {
  struct Case {
    const char* name;
    bool longName;
  } cases[] = {{"A.B.C", true}, {"ABCDEFGHIJKLM", true}, {"ABCDEFGH.TXT", false}, {".PROFILE", false}};
  for (const Case& c : cases) {
    // AddEntry only raises the flag, so without this clear the first long name would make the
    // later short ones fail.
    cat.ClearFlags(stLongNames);
    cat.AddEntry(1, 1, 0, 0, 0, c.name, HostOs::kUnknown);
    EXPECT_EQ(cat.TestFlags(stLongNames), c.longName) << c.name;
  }
  // 0xFFFF means that no attributes are known, so its set bits must not be read as encryption.
  cat.AddEntry(1, 1, 0, 0, 0xFFFF, "NOATTR", HostOs::kUnknown);
  EXPECT_FALSE(cat.TestFlags(stPassworded));
  cat.AddEntry(1, 1, 0, 0, atEncrypted, "SECRET", HostOs::kUnknown);
  EXPECT_TRUE(cat.TestFlags(stPassworded));
}

// F0 to F2047 fill the catalog; F2048 is dropped and raises the flag.
TEST_F(CatalogTest, LimitOf2048Entries) {
  for (int i = 0; i < 2049; ++i) cat.AddEntry(0, 0, 0, 0, 0, "F" + std::to_string(i), HostOs::kUnknown);
  EXPECT_EQ(cat.count, 2048);
  EXPECT_TRUE(cat.TestFlags(stTooManyEntries));
  EXPECT_EQ(cat.Entry(2048).name, "F2047");
}

// A.B.EXE fails the *.TXT filter and is not stored, yet its second dot and its encryption still
// show in the flags.
TEST_F(CatalogTest, FilterOnAddKeepsTheFlagsOfDroppedEntries) {
  cat.dataFiles.AddSpec("*.TXT");
  cat.SetFilterOnAdd();
  cat.AddEntry(1, 1, 0, 0, atEncrypted, "A.B.EXE", HostOs::kUnknown);
  EXPECT_EQ(cat.count, 0);
  EXPECT_TRUE(cat.TestFlags(stLongNames));
  EXPECT_TRUE(cat.TestFlags(stPassworded));
  cat.AddEntry(1, 1, 0, 0, 0, "KEEP.TXT", HostOs::kUnknown);
  EXPECT_EQ(cat.count, 1);
}

TEST_F(CatalogTest, FindEntry) {
  EXPECT_EQ(cat.FindEntry("A.TXT"), 0);
  cat.AddEntry(1, 1, 0, 0, 0, "A.TXT", HostOs::kUnknown);
  cat.AddEntry(1, 1, 0, 0, 0, "D\\B.TXT", HostOs::kUnknown);
  cat.AddEntry(1, 1, 0, 0, 0, "A.TXT", HostOs::kUnknown);
  EXPECT_EQ(cat.FindEntry("A.TXT"), 1);  // the first of equal names
  // A name without a directory is stored under "\", so both spellings find the same entry.
  EXPECT_EQ(cat.FindEntry("\\A.TXT"), 1);
  EXPECT_EQ(cat.FindEntry("D\\B.TXT"), 2);
  EXPECT_EQ(cat.FindEntry("d\\b.txt"), 0);  // exact, case-sensitive
  cat.AddEntry(1, 1, 0, 0, 0, "C", HostOs::kUnknown);  // added after the first lookup
  EXPECT_EQ(cat.FindEntry("C"), 4);
}

TEST_F(CatalogTest, FlagsAndReset) {
  cat.SetFlags(optWide | stMultiVolume | stCrc32);
  cat.ClearFlags(stCrc32);
  EXPECT_TRUE(cat.TestFlags(optWide));
  EXPECT_TRUE(cat.TestFlags(stMultiVolume));
  EXPECT_FALSE(cat.TestFlags(stCrc32));
  // A clear takes exactly the bits of its mask, bit 31 included.
  const u32 kept = cat.flags;
  cat.flags = 0xFFFFFFFFu;
  cat.ClearFlags(0x80000000u | stCrc32);
  EXPECT_EQ(cat.flags, 0xFFFFFFFFu & ~(0x80000000u | stCrc32));
  // Puts back optWide and stMultiVolume, which the reset below has to tell apart.
  cat.flags = kept;
  cat.resultCode = 77;
  cat.marginChar = 0;
  cat.AddEntry(1, 1, 0, 0, 0, "X", HostOs::kUnknown);
  cat.ResetForFile();
  EXPECT_EQ(cat.flags, optWide);  // the status bits go, the option bits stay
  EXPECT_EQ(cat.count, 0);
  EXPECT_EQ(cat.resultCode, 77);
  EXPECT_EQ(cat.archiverName, "Unknown");
  // Plain char may be signed, and 254 would then compare as -2.
  EXPECT_EQ(static_cast<unsigned char>(cat.marginChar), 254);
}

}  // namespace
}  // namespace arv
