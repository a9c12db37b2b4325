#include "common/patterns.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace arv {
namespace {

struct MatchCase {
  std::vector<const char*> patterns;
  const char* name;
  bool match;
};

void ExpectCases(FileSpecList& base, const std::vector<MatchCase>& cases, u8 options, u8 width) {
  for (const MatchCase& c : cases) {
    FileSpecList l;
    l.options = options;
    l.width = width;
    for (const char* p : c.patterns) l.AddSpec(p);
    std::string pats;
    for (const char* p : c.patterns) pats += std::string(p) + " ";
    EXPECT_EQ(l.Matches(c.name), c.match) << "patterns: " << pats << " name: " << c.name;
  }
  (void)base;
}

TEST(FileSpecList, WildcardsExtensionsAndExclusions) {
  FileSpecList unused;
  ExpectCases(unused,
              {
                  {{}, "ANYTHING.TXT", true},
                  {{"*.ZIP"}, "README", false},  // the name's extension is ".   "
                  {{"*.ZIP"}, "A.ZIP", true},
                  {{"README"}, "README.TXT", true},
                  {{"README"}, "README", true},
                  {{".ZIP"}, "WHATEVER.ZIP", true},
                  {{"*.zip"}, "FILE.ZIP", true},  // compared in upper case
                  {{"*.TXT", "^*.EXE"}, "A.TXT", true},
                  {{"*.TXT", "^*.EXE"}, "A.DOC", false},
                  {{"^*.EXE"}, "A.DOC", true},
                  {{"^*.EXE"}, "A.EXE", false},
                  {{"*.*", "^*.EXE"}, "A.DOC", true},
                  {{"*.*", "^*.EXE"}, "A.EXE", false},
                  {{"A?C"}, "ABC", true},
                  {{"A?C"}, "ABD", false},
                  {{"*ABC"}, "XYZ", true},  // text after "*" is ignored
                  // The whole name is compared, also beyond the width of 12.
                  {{"ABCDEFGHIJKL"}, "ABCDEFGHIJKLM", false},
                  {{"BACKUP-2023-06-15.ZIP"}, "BACKUP-2023-06-16.ZIP", false},
                  {{"BACKUP-2023-06-15.ZIP"}, "BACKUP-2023-06-15.ZIP", true},
                  {{"BACKUP-*.ZIP"}, "BACKUP-2023-06-16.ZIP", true},
                  {{"\\DIR\\*.*"}, "A.TXT", false},  // a name without directory never matches one
                  {{"ARC.TAR.Z"}, "ARC.TAR.Z", true},
                  // The extension follows the last dot.
                  {{"*.TAR"}, "ARC.TAR.Z", false},
                  {{"*.Z"}, "ARC.TAR.Z", true},
                  {{"*.ZIP"}, "TOOL-1.2.ZIP", true},
                  {{"*.TAR.GZ"}, "PKG.TAR.GZ", true},
                  // Full paths (the unlistable list): a dot in a directory is no extension.
                  {{"*.ZIP"}, "\\V1.2\\GAME.ZIP", true},
                  {{"GAME"}, "\\V1.2\\GAME.ZIP", true},
                  // Parts without wildcards match the same text, no more, no less.
                  {{"*.ZI"}, "A.ZIP", false},
                  {{"*.ZIPX"}, "A.ZIP", false},
                  {{"AB.*"}, "ABC.TXT", false},
                  {{"ABC.*"}, "AB.TXT", false},
                  {{"A B.*"}, "A B.TXT", true},
                  {{"\\GAMES\\*.*"}, "\\GAMES\\X.ZIP", true},
                  {{"\\GAMES\\*.*"}, "\\GAME\\X.ZIP", false},
              },
              0x86, 12);
}

TEST(FileSpecList, Groups) {
  FileSpecList unused;
  ExpectCases(unused,
              {
                  {{"[A-C]*"}, "BOOK", true},
                  {{"[A-C]*"}, "CAT", true},
                  {{"[A-C]*"}, "DOG", false},
                  {{"[^A-C]*"}, "DOG", true},
                  {{"[^A-C]*"}, "BOOK", false},
                  {{"[A-C,X]*"}, "XRAY", true},
                  {{"[A-Z,^Q]*"}, "QUIT", false},
                  {{"[A-Z,^Q]*"}, "RUN", true},
                  {{"{0-9}"}, "123", true},
                  {{"{0-9}"}, "12A", true},  // the character ending the run is passed over
                  {{"{0-9}"}, "12AB", false},
                  {{"(ZIP)*"}, "AZIPB", true},
                  {{"(ZIP)*"}, "ZIP", true},
                  {{"(ZIP)"}, "AZIPB", false},
                  {{"*.[A.B]"}, "X.A", true},  // the dot inside the group is not the extension dot
              },
              0x86, 12);
}

TEST(FileSpecList, WithoutGroupsBracketsAreAnyCharacter) {
  FileSpecList unused;
  // The unlistable list has no groups: "[" stands for any one character.
  ExpectCases(unused, {{{"[A]*"}, "XA]Y", true}, {{"[A]*"}, "A", false}}, 0x80, 12);
}

TEST(FileSpecList, CountsQuotesAndLines) {
  FileSpecList l;
  l.AddSpec("\"\"");
  EXPECT_EQ(l.specCount, 1);
  EXPECT_TRUE(l.Empty());
  EXPECT_TRUE(l.Matches("X.Y"));
  l.AddLine(";; A.ZIP B.ZIP");
  EXPECT_EQ(l.specCount, 1);
  l.AddLine("   A.ZIP    B.ZIP  ");
  EXPECT_EQ(l.specCount, 3);
  EXPECT_TRUE(l.Matches("B.ZIP"));
  EXPECT_FALSE(l.Matches("C.ZIP"));
  l.AddSpec("\"C.ZIP\"");
  EXPECT_TRUE(l.Matches("C.ZIP"));
  // Long enough for any host or member name.
  l.AddSpec(std::string(2000, 'Q'));
  EXPECT_EQ(l.head->text.size(), 1023u);
}

TEST(FileSpecList, ListFiles) {
  arvtest::TempDir dir;
  dir.Write("LIST.TXT", "A.ZIP\r\n;; B.ZIP\nC.ZIP D.ZIP\n");
  dir.Write("OTHER.TXT", "E.ZIP\n");
  std::string base = dir.Slash();
  FileSpecList l;
  l.AddArgument("@" + base + "list.txt");
  EXPECT_EQ(l.status, 0);
  EXPECT_TRUE(l.Matches("A.ZIP"));
  EXPECT_FALSE(l.Matches("B.ZIP"));
  EXPECT_TRUE(l.Matches("D.ZIP"));
  // A missing list file sets status 2 for good: later list files are not read.
  l.AddArgument("@" + base + "missing.txt");
  EXPECT_EQ(l.status, 2);
  l.AddArgument("@" + base + "other.txt");
  EXPECT_FALSE(l.Matches("E.ZIP"));
  // A wildcard never names a list file; nor does a hidden one.
  FileSpecList w;
  w.AddArgument("@" + base + "*.TXT");
  EXPECT_EQ(w.status, 2);
  arvtest::MarkHidden(dir.Write(".HIDDEN", "F.ZIP\n"));
  FileSpecList h;
  h.AddArgument("@" + base + ".hidden");
  EXPECT_EQ(h.status, 2);
}

}  // namespace
}  // namespace arv
