// Option files, pick lists, "@" list files and the environment's patterns.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Member;
using arvtest::RunArv;
using arvtest::TempDir;
namespace fs = std::filesystem;

const std::string kMissing = "\xFE Configuration file(s) not found.\r\n";

std::string Zip(std::initializer_list<const char*> names) {
  std::vector<Member> ms;
  for (const char* n : names) ms.push_back(Member{n, 5, 5, 0, 0});
  return arvtest::MakeZip(ms);
}

// The names a bare, quiet listing prints.
std::string Bare(const arvtest::RunResult& r) {
  std::string s;
  std::size_t i = 0;
  while (i < r.out.size()) {
    std::size_t j = r.out.find("\r\n", i);
    if (j == std::string::npos) break;
    std::string line = r.out.substr(i, j - i);
    if (!line.empty() && line[0] != '\xFE') s += line + " ";
    i = j + 2;
  }
  return s;
}

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    work.Write("A.ZIP", Zip({"ONE.TXT", "TWO.DOC", "THREE.TXT"}));
    work.Write("B.ARJ", std::string(64, 'x'));
    home.path();
  }
  arvtest::RunResult Arv(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    if (!env.count("ARVPATH")) env["ARVPATH"] = home.Slash();
    return RunArv(args, env, work.path().string());
  }
  TempDir work, home;
};

TEST_F(ConfigFiles, PickListLookups) {
  home.Write("HOME.LST", "*.DOC\n");
  work.Write("HERE.LST", ";; a comment line\n*.TXT\n");
  work.Write(".HID.LST", "TWO.DOC\n");
  struct Case {
    std::string sw;
    std::string names;  // what the bare list shows
    bool missing;
  } cases[] = {
      {"-pphere.lst", "ONE.TXT THREE.TXT ", false},  // found in the current directory
      {"-pphome.lst", "TWO.DOC ", false},            // found in homeDir
      {"-pp.hid.lst", "TWO.DOC ", false},            // a hidden pick list is found
      {"-pp*.lst", "ONE.TXT TWO.DOC THREE.TXT ", true},   // a wildcard never names one
      {"-ppnone.lst", "ONE.TXT TWO.DOC THREE.TXT ", true},
      {"-ppnodir/home.lst", "ONE.TXT TWO.DOC THREE.TXT ", true},  // no such directory: homeDir not tried
  };
  for (const Case& c : cases) {
    arvtest::RunResult r = Arv({"a.zip", "-b", c.sw});
    EXPECT_EQ(Bare(r), c.names) << c.sw;
    EXPECT_EQ(r.out.find(kMissing) != std::string::npos, c.missing) << c.sw;
  }
  // homeDir is a plain prefix: without its final separator nothing is found.
  std::string noSep = home.Slash();
  noSep.pop_back();
  arvtest::RunResult r = Arv({"a.zip", "-b", "-pphome.lst"}, {{"ARVPATH", noSep}});
  EXPECT_NE(r.out.find(kMissing), std::string::npos);
}

TEST_F(ConfigFiles, ArchiveAndUnlistablePickLists) {
  work.Write("ARCS.LST", "*.ARJ\n");
  arvtest::RunResult r = Arv({"*.none", "-mi", "-paarcs.lst"});
  EXPECT_NE(r.out.find("Examined B.ARJ"), std::string::npos);
  EXPECT_EQ(r.out.find("Examined A.ZIP"), std::string::npos);
  work.Write("UNL.LST", "A.ZIP\n");
  arvtest::RunResult u = Arv({"*.*", "-mi", "-pvunl.lst"});
  EXPECT_NE(u.out.find("File marked as unlistable: "), std::string::npos);
}

TEST_F(ConfigFiles, OptionFiles) {
  home.Write("OPTS.CFG", ";; -a+ would colour everything\n-b  -mq\n*.TXT\n");
  arvtest::RunResult bad = Arv({"a.zip", "-poopts.cfg"});
  // Every piece of an option file line is a switch: *.TXT is not a pattern.
  EXPECT_EQ(bad.code, 255);
  EXPECT_EQ(bad.out.rfind("Unrecognized option: *.txt (OPTS.CFG)\r\n                      ^\r\n", 0), 0u);
  home.Write("OPTS.CFG", ";; -a+ would colour everything\n-b  -mq\n");
  arvtest::RunResult r = Arv({"a.zip", "-poopts.cfg"});
  EXPECT_EQ(r.out, "ONE.TXT\r\nTWO.DOC\r\nTHREE.TXT\r\n");
  // Switches after the option file override it; the file is read in place.
  EXPECT_EQ(Arv({"a.zip", "-poopts.cfg", "-b-", "-vn"}).out, "ONE.TXT\r\nTWO.DOC\r\nTHREE.TXT\r\n");
  // From ARVCMD too; a nested option file is read in the middle of the first.
  home.Write("OUTER.CFG", "-poinner.cfg -vn\n");
  home.Write("INNER.CFG", "-mq\n");
  EXPECT_EQ(Arv({"a.zip", "*.doc"}, {{"ARVCMD", "-poouter.cfg"}}).out, "TWO.DOC\r\n");
  // A file that names itself stops at the nesting limit and is reported.
  home.Write("SELF.CFG", "-poself.cfg -ms\n");
  arvtest::RunResult self = Arv({"a.zip", "-poself.cfg", "-vn"});
  EXPECT_EQ(self.code, 0);
  EXPECT_NE(self.out.find(kMissing), std::string::npos);
  EXPECT_NE(Arv({"a.zip", "-pomissing.cfg"}).out.find(kMissing), std::string::npos);
}

TEST_F(ConfigFiles, ListFilesOnTheCommandLine) {
  work.Write("NAMES.LST", "ONE.TXT\r\n;; TWO.DOC\r\nTHREE.TXT\r\n");
  EXPECT_EQ(Bare(Arv({"a.zip", "-b", "@names.lst"})), "ONE.TXT THREE.TXT ");
  // @CON reads standard input.
  arvtest::RunResult con = RunArv({"a.zip", "-b", "@con"}, {}, work.path().string(), "TWO.DOC\n");
  EXPECT_EQ(Bare(con), "TWO.DOC ");
  // A missing list file: reported, and the list ignores every later one.
  arvtest::RunResult miss = Arv({"a.zip", "-b", "@none.lst", "@names.lst"});
  EXPECT_EQ(Bare(miss), "ONE.TXT TWO.DOC THREE.TXT ");
  EXPECT_NE(miss.out.find("\xFE Invalid filespecs ignored.\r\n"), std::string::npos);
  // A missing list file named as the archive argument means no search.
  arvtest::RunResult noList = Arv({"@none.lst"});
  EXPECT_NE(noList.out.find("File not found: "), std::string::npos);
  EXPECT_NE(noList.out.find("\xFE Invalid filespecs ignored.\r\n"), std::string::npos);
}

TEST_F(ConfigFiles, EnvironmentAndBuiltInPatterns) {
  work.Write("C.TXT", std::string(64, 't'));
  arvtest::RunResult e = Arv({"*.none", "-mi", "-ue"}, {{"ARVSPEC", "*.ARJ *.TXT"}});
  EXPECT_NE(e.out.find("Examined B.ARJ"), std::string::npos);
  EXPECT_NE(e.out.find("Examined C.TXT"), std::string::npos);
  EXPECT_EQ(e.out.find("Examined A.ZIP"), std::string::npos);
  EXPECT_EQ(Arv({"*.none", "-mi", "-ue"}).out.find("Examined "), std::string::npos);  // unset: nothing added
  arvtest::RunResult s = Arv({"", "-mi", "-us"});
  EXPECT_NE(s.out.find("Examined A.ZIP"), std::string::npos);
  EXPECT_NE(s.out.find("Examined B.ARJ"), std::string::npos);
  EXPECT_EQ(s.out.find("Examined C.TXT"), std::string::npos);
}

TEST(HomeDirectory, IsTheProgramsOwnDirectoryWithoutArvpath) {
  TempDir bin, work;
  fs::path copy = bin.path() / "arv";
  fs::copy_file(ARV_BINARY, copy);
  fs::permissions(copy, fs::perms::owner_all);
  bin.Write("BESIDE.CFG", "-mq -vn\n");
  work.Write("A.ZIP", Zip({"ONE.TXT"}));
  arvtest::RunResult r = arvtest::RunBinary(copy.string(), {"a.zip", "-pobeside.cfg"}, {}, work.path().string());
  EXPECT_EQ(r.out, "ONE.TXT\r\n");
}

TEST_F(ConfigFiles, SearchTimer) {
  arvtest::RunResult t = Arv({"a.zip", "-ut", "-mi"});
  std::size_t at = t.out.find("\xFE Approximate search time: ");
  ASSERT_NE(at, std::string::npos);
  std::string text = t.out.substr(at + 27, 11);
  EXPECT_EQ(text.substr(0, 6), "00:00:");
  EXPECT_EQ(text[8], '.');
  // The banner follows the time.
  EXPECT_EQ(t.out.substr(at + 27 + 11, 2), "\r\n");
}

}  // namespace
