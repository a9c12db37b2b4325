// The documentation keeps up with the program: every switch of the usage
// screen is in the man page and the README, and the man page renders
// without a warning.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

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
  for (const char* s : {"\\-mj", "\\-mz", "\\-\\-help", "\\-\\-version", "ARVEOL", "ARVCHARSET", "ARVPROGRESS"})
    EXPECT_NE(man.find(s), std::string::npos) << s;
  for (const char* s : {"`-mj`", "`-mz`", "`--help`", "`--version`", "`ARVEOL`", "`ARVCHARSET`", "`ARVPROGRESS`"})
    EXPECT_NE(readme.find(s), std::string::npos) << s;
}

TEST(Documentation, ManPageRendersWithoutWarnings) {
  if (access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "no groff here";
  arvtest::RunResult r = arvtest::RunBinary("/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-t", std::string(ARV_SOURCE_DIR) + "/doc/arv.1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("ARV(1)"), std::string::npos);
}

}  // namespace
