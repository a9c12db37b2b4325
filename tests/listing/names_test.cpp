// Member names in UTF-8 beside names in the code page: which names are
// UTF-8, how each is written in UTF-8 and in code-page output, and how
// widths, cuts and the wide list count characters.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::FixturePath;
using arvtest::Member;
using arvtest::RunArv;

const std::map<std::string, std::string> kUtf8 = {{"ARVCHARSET", "utf8"}};
const std::map<std::string, std::string> kCp437 = {{"ARVCHARSET", "cp437"}};

std::string Bare(const std::string& fixture, const std::map<std::string, std::string>& env) {
  return RunArv({FixturePath(fixture), "-b", "-mq"}, env).out;
}

TEST(MemberNames, WhichNamesAreUtf8) {
  struct Case {
    const char* fixture;
    const char* utf8Output;
  } cases[] = {
      // The UTF-8 flag (Python's zipfile).
      {"names/python-utf8.zip", "na\xC3\xAFve.txt\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt\r\nplain.txt\r\n"},
      // A Unix zipper's names, valid UTF-8 beyond ASCII (Info-ZIP).
      {"names/infozip-utf8.zip", "na\xC3\xAFve.txt\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt\r\nplain.txt\r\n"},
      {"names/gnutar-utf8.tar", "na\xC3\xAFve.txt\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt\r\nplain.txt\r\n"},
      // The Unicode path field stands for the name while its CRC matches.
      {"names/unicode-extra.zip", "na\xC3\xAFve.txt\r\nRENAMED.TXT\r\n"},
      // A DOS zipper's name is code page 437 (0x90 is É): shown through it.
      {"names/dos-cp437.zip", "R\xC3\x89SUM\xC3\x89.TXT\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bare(c.fixture, kUtf8), c.utf8Output) << c.fixture;
  // In code-page output every name is written as stored.
  EXPECT_EQ(Bare("names/python-utf8.zip", kCp437), "na\xC3\xAFve.txt\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt\r\nplain.txt\r\n");
  EXPECT_EQ(Bare("names/dos-cp437.zip", kCp437), "R\x90SUM\x90.TXT\r\n");
  // The stored code-page name, not the Unicode one, in code-page output.
  EXPECT_EQ(Bare("names/unicode-extra.zip", kCp437), "na\xC3\xAFve.txt\r\nRENAMED.TXT\r\n");
}

TEST(MemberNames, WidthsAndCutsCountCharacters) {
  // Name 12 wide: the UTF-8 names are filled to 12 characters, not bytes.
  arvtest::RunResult r = RunArv({FixturePath("names/python-utf8.zip"), "-vn+12s", "-mq"}, kUtf8);
  EXPECT_EQ(r.out, "na\xC3\xAFve.txt    C9634BE3\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt       857E7DDE\r\nplain.txt    3915F9D0\r\n");
  // -fc cuts after four characters and never inside one.
  arvtest::RunResult c = RunArv({FixturePath("names/python-utf8.zip"), "-vn+06", "-fc", "-mq"}, kUtf8);
  EXPECT_EQ(c.out, "na\xC3\xAFv +\r\n\xE6\x97\xA5\xE6\x9C\xAC.t +\r\nplai +\r\n");
  // In code-page output the widths count the stored bytes, as always.
  arvtest::RunResult b = RunArv({FixturePath("names/python-utf8.zip"), "-vn+12s", "-mq"}, kCp437);
  EXPECT_EQ(b.out, "na\xC3\xAFve.txt   C9634BE3\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt   857E7DDE\r\nplain.txt    3915F9D0\r\n");
  // The wide list: cells of 16 characters.
  arvtest::RunResult w = RunArv({FixturePath("names/python-utf8.zip"), "-w", "-mq"}, kUtf8);
  EXPECT_EQ(w.out, "na\xC3\xAFve.txt       \xE6\x97\xA5\xE6\x9C\xAC.txt          plain.txt       \r\n\r\n   3 Files.\r\n");
  // Upper case changes the ASCII letters of a UTF-8 name only.
  arvtest::RunResult u = RunArv({FixturePath("names/python-utf8.zip"), "-b", "-l-", "-mq"}, kUtf8);
  EXPECT_EQ(u.out, "NA\xC3\xAFVE.TXT\r\n\xE6\x97\xA5\xE6\x9C\xAC.TXT\r\nPLAIN.TXT\r\n");
}

TEST(MemberNames, LongNamesAreKeptWhole) {
  // A Python-made ZIP keeps names beyond 64 and paths beyond 191 bytes.
  arvtest::RunResult r = RunArv({FixturePath("names/python-long.zip"), "-b", "-fp", "-mq"});
  EXPECT_NE(r.out.find("\\a-long-file-name-that-goes-well-beyond-the-sixty-four-characters-of-a-dos-name.txt\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("directory-level-07-with-a-long-name\\deep.txt\r\n"), std::string::npos);
  // The flag of bit 11 on bytes that are no UTF-8 leaves the name in the
  // code page.
  Member bad{"R\x90SUM\x90.TXT", 5, 5, 0, 0};
  bad.flags = 0x800;
  arvtest::TempDir d;
  d.Write("B.ZIP", arvtest::MakeZip({bad}));
  EXPECT_EQ(RunArv({d.Slash() + "b.zip", "-b", "-mq"}, kUtf8).out, "R\xC3\x89SUM\xC3\x89.TXT\r\n");
}

}  // namespace
