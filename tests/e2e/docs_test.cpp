// The documentation keeps up with the program: every switch of the usage
// screen is in the man page and the README, and the man page renders
// without a warning.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

// The switches of the usage screen, each as its letters up to its first "[".
std::vector<std::string> UsageSwitches() {
  const std::string usage = arvtest::RunArv({}).out;
  std::vector<std::string> out;
  for (std::size_t i = usage.find("\t-"); i != std::string::npos; i = usage.find("\t-", i + 1)) {
    std::size_t e = usage.find_first_of("[\t\r", i + 1);
    out.push_back(usage.substr(i + 1, e - i - 1));
  }
  return out;
}

TEST(Documentation, EverySwitchOfTheUsageScreenIsDocumented) {
  const std::vector<std::string> switches = UsageSwitches();
  ASSERT_GE(switches.size(), 20u);
  const std::string man = arvtest::ReadFile(std::string(ARV_SOURCE_DIR) + "/doc/arv.1");
  const std::string readme = arvtest::ReadFile(std::string(ARV_SOURCE_DIR) + "/README.md");
  for (const std::string& s : switches) {
    std::string roff = s;
    roff.replace(0, 1, "\\-");
    EXPECT_NE(man.find(roff), std::string::npos) << s << " is not in the man page";
    EXPECT_NE(readme.find("`" + s), std::string::npos) << s << " is not in the README";
  }
  // And the switches and variables beyond the DOS program.
  for (const char* s : {"\\-mj", "\\-mz", "\\-\\-help", "\\-\\-version", "ARVEOL", "ARVCHARSET", "ARVPROGRESS", "ARVLOOKAHEAD"})
    EXPECT_NE(man.find(s), std::string::npos) << s;
  for (const char* s : {"`-mj`", "`-mz`", "`--help`", "`--version`", "`ARVEOL`", "`ARVCHARSET`", "`ARVPROGRESS`", "`ARVLOOKAHEAD`"})
    EXPECT_NE(readme.find(s), std::string::npos) << s;
}

// Every environment variable of the README's table is in the man page and
// on the --help screen, which begins with the usage screen.
TEST(Documentation, HelpAndManualNameEveryVariable) {
  const std::string readme = arvtest::ReadFile(std::string(ARV_SOURCE_DIR) + "/README.md");
  const std::string man = arvtest::ReadFile(std::string(ARV_SOURCE_DIR) + "/doc/arv.1");
  const std::string help = arvtest::RunArv({"--help"}).out;
  EXPECT_EQ(help.rfind(arvtest::RunArv({}).out, 0), 0u);
  std::vector<std::string> vars;
  for (std::size_t i = readme.find("\n| `ARV"); i != std::string::npos; i = readme.find("\n| `ARV", i + 1))
    vars.push_back(readme.substr(i + 4, readme.find('`', i + 4) - i - 4));
  ASSERT_GE(vars.size(), 7u);
  for (const std::string& v : vars) {
    EXPECT_NE(man.find(".B " + v + "\n"), std::string::npos) << v << " is not in the man page";
    EXPECT_NE(help.find("  " + v + " "), std::string::npos) << v << " is not on --help";
  }
  for (const char* s : {"  -mj ", "  -mz ", "--version"}) EXPECT_NE(help.find(s), std::string::npos) << s;
  EXPECT_NE(man.find(".SH LIMITS"), std::string::npos);
}

TEST(Documentation, ManPageRendersWithoutWarnings) {
  if (arvtest::kWindowsHost || access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "no groff here (POSIX hosts only)";
  arvtest::RunResult r = arvtest::RunBinary("/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-t", std::string(ARV_SOURCE_DIR) + "/doc/arv.1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("ARV(1)"), std::string::npos);
}

}  // namespace

namespace {

bool OnPath(const std::string& tool) {
  return arvtest::RunBinary("/bin/sh", {"-c", "command -v " + tool}, {}, "").code == 0;
}

}  // namespace

// The README's script for a collection too large for one run, as it
// stands there: shards listed in parallel with xargs, their JSON lines
// loaded into SQLite and queried.
TEST(Documentation, TheShardScriptOfTheReadmeRuns) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "the README's script is a POSIX shell script";
  for (const char* tool : {"jq", "sqlite3", "xargs"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string readme = arvtest::ReadFile(std::string(ARV_SOURCE_DIR) + "/README.md");
  const std::size_t from = readme.find("    mkdir -p shards\n");
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = readme.find("\n\n", from);
  std::string script;
  for (std::size_t i = from; i < to;) {
    std::size_t e = readme.find('\n', i);
    if (e == std::string::npos || e > to) e = to;
    script += readme.substr(i + 4, e - i - 4) + "\n";  // the block's indent off
    i = e + 1;
  }
  arvtest::TempDir d;
  d.Write("coll/one/A.ZIP", arvtest::MakeZip({arvtest::Member{"README.TXT", 10, 10, 1, 0},
                                              arvtest::Member{"GAME.EXE", 900, 400, 2, 0}}));
  d.Write("coll/two/B.ZIP", arvtest::MakeZip({arvtest::Member{"README.TXT", 12, 12, 3, 0}}));
  d.Write("coll/two/deeper/C.ZIP", arvtest::MakeZip({arvtest::Member{"README.TXT", 1, 1, 4, 0}}));
  const std::string bin = std::string(ARV_BINARY).substr(0, std::string(ARV_BINARY).rfind('/'));
  arvtest::RunResult r = arvtest::RunBinary("/bin/sh", {"-ec", script},
                                            {{"PATH", bin + ":/usr/local/bin:/usr/bin:/bin"}}, d.path().string());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "README.TXT|3\nGAME.EXE|1\n") << r.err;
}

namespace {

// The bash completion takes names with blanks and letters beyond ASCII as
// one word each.
TEST(Documentation, BashCompletionKeepsNamesWhole) {
  if (arvtest::kWindowsHost || access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash here";
  arvtest::TempDir d;
  d.Write("coll/Dir With Spaces \xC3\xBC/A.ZIP", "x");
  d.Write("coll/plain.zip", "x");
  const std::string script = "source '" + std::string(ARV_SOURCE_DIR) +
                             "/doc/arv.bash-completion'; COMP_WORDS=(arv coll/D); COMP_CWORD=1; _arv; "
                             "printf '%s|' \"${COMPREPLY[@]}\"; echo; COMP_WORDS=(arv -pacoll/p); _arv; "
                             "printf '%s|' \"${COMPREPLY[@]}\"";
  const arvtest::RunResult r = arvtest::RunBinary("/bin/bash", {"-c", script}, {}, d.path().string());
  EXPECT_EQ(r.out, "coll/Dir With Spaces \xC3\xBC|\n-pacoll/plain.zip|") << r.err;
}

}  // namespace
