/*
 * Checks how the text of a switch becomes a setting, mostly inside the test process and at the end
 * through the built program. After resets the run, applies a list of switches from left to right
 * and returns a reference to the current settings, not a copy. Values are therefore compared
 * before the next After call, and S reads what the latest one left. The error test starts the
 * binary instead, because a rejected switch ends the run with exit code 255.
 */
#include <gtest/gtest.h>

#include "common/settings.h"
#include "run/program.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace arv {
namespace {

const Settings& S() { return CurrentSettings(); }

// Nothing carries over from an earlier call, since FreshRun resets first. Within one call a later
// switch works on what the earlier ones left, which is how the override and clearing cases are
// built.
const Settings& After(const std::vector<std::string>& switches) {
  arvtest::FreshRun(switches);
  return CurrentSettings();
}

TEST(Options, OnOffSwitches) {
  // With both signs given the result is off. A bare -a is off too, while a bare -b turns its
  // setting on.
  EXPECT_FALSE(After({"-a+-"}).ansi);
  EXPECT_TRUE(After({"-a+"}).ansi);
  EXPECT_FALSE(After({"-a"}).ansi);
  for (const char* t : {"-b+", "-bx", "-b"}) EXPECT_TRUE(After({t}).bareList) << t;
  EXPECT_FALSE(After({"-b", "-b-"}).bareList);
  // Text behind the sign is not taken as more letters, whereas the x in -lsx is an error at
  // position 4.
  EXPECT_TRUE(After({"-l+xyz"}).lowerNames);
  EXPECT_FALSE(After({"-l+xyz"}).namesAsStored);
  EXPECT_FALSE(After({"-l-"}).lowerNames || After({"-l-"}).namesAsStored);
  // -ls keeps the names as stored and leaves -l+'s lower case for the tree.
  const Settings& ls = After({"-l+", "-ls"});
  EXPECT_TRUE(ls.namesAsStored && ls.lowerNames);
  const Settings& f = After({"-fbcfipu"});
  EXPECT_TRUE(f.dirHeadings && f.cutNames && f.fullPath && f.markDirectories && f.showPaths && f.unixStyle);
  const Settings& f0 = After({"-fbcfipu", "-f-"});
  EXPECT_FALSE(f0.dirHeadings || f0.cutNames || f0.fullPath || f0.markDirectories || f0.showPaths || f0.unixStyle);
  const Settings& m = After({"-mnqstx"});
  EXPECT_TRUE(m.noNotes && m.quiet && m.matchingOnly && m.searchText && m.rawList);
  const Settings& m0 = After({"-mnqstxjz", "-m-"});
  EXPECT_FALSE(m0.noNotes || m0.quiet || m0.matchingOnly || m0.searchText || m0.rawList || m0.jsonLines ||
               m0.listTarInside);
  // These are still the settings after -m-. The letter i works the other way round from the other
  // -m letters tested: it switches a flag off.
  EXPECT_TRUE(S().listArchives);
  After({"-mi"});
  EXPECT_FALSE(S().listArchives);
}

TEST(Options, ValuesAndCharacters) {
  EXPECT_EQ(After({"-cm65"}).marginChar, 'A');
  EXPECT_EQ(static_cast<u8>(After({"-cm0"}).marginChar), 254);  // 0 is the default square
  // A dollar sign marks a hexadecimal code: $2f is 2*16+15 = 47, the slash, while 46 is read as
  // decimal and gives the dot.
  After({"-cd$2f", "-ct46"});
  EXPECT_EQ(S().dateSepOverride, '/');
  EXPECT_EQ(S().timeSepOverride, '.');
  EXPECT_EQ(After({"-cl61"}).lineChar, '=');
  EXPECT_EQ(After({"-wl40"}).lineWidth, 40);
  EXPECT_EQ(After({"-sr3"}).ratioFormat, 3);
  EXPECT_EQ(After({"-vnd"}).viewColumns, "nd");
  const Settings& vc = After({"-vc"});
  EXPECT_EQ(vc.viewColumns, "o-10a-11r_dt_n");
  EXPECT_TRUE(vc.viewComments);
  After({"-z5"});
  EXPECT_EQ(S().zoneSetting, 5);
  After({"-z-1"});
  EXPECT_EQ(S().zoneSetting, -1);
  After({"-z"});
  EXPECT_EQ(S().zoneSetting, 0);
  // A plus without digits stores -24 and replaces the earlier 5; it does not mean zero as the bare
  // -z does.
  After({"-z5", "-z+"});
  EXPECT_EQ(S().zoneSetting, -24);
}

TEST(Options, OrderAttributesSizesDates) {
  const Settings& o1 = After({"-o-"});
  EXPECT_TRUE(o1.orderReverse);
  EXPECT_EQ(o1.orderKey, 0);
  EXPECT_EQ(After({"-o-n"}).orderKey, 'n');
  // Each -o sets the direction anew, so -od drops the reversal asked for by -o-n.
  EXPECT_FALSE(After({"-o-n", "-od"}).orderReverse);
  const EntryFilter& i = After({"-i^h"}).filter;
  EXPECT_EQ(i.attrInclude, 0xFFFF);
  EXPECT_EQ(i.attrExclude, 0x02);
  // The letters replace the 0xFFFF that admits everything rather than being added to it, which
  // would leave 0xFFFF. The result is 0x20 and 0x200 combined.
  const EntryFilter& i2 = After({"-i^h", "-iap"}).filter;
  EXPECT_EQ(i2.attrInclude, 0x220);
  EXPECT_EQ(i2.attrExclude, 0x02);  // exclusions stay
  EXPECT_EQ(After({"-i"}).filter.attrInclude, 0);
  // A single number is both bounds. With a comma, an empty side keeps its default, and 2k is
  // 2*1024 = 2048.
  const EntryFilter& s1 = After({"-s100"}).filter;
  EXPECT_EQ(s1.sizeMin, 100);
  EXPECT_EQ(s1.sizeMax, 100);
  const EntryFilter& s2 = After({"-s,2k"}).filter;
  EXPECT_EQ(s2.sizeMin, 0);
  EXPECT_EQ(s2.sizeMax, 2048);
  const EntryFilter& s3 = After({"-s$10,"}).filter;
  EXPECT_EQ(s3.sizeMin, 16);
  EXPECT_EQ(s3.sizeMax, kNoSizeBound);  // no upper bound: members over 2 GiB pass too
  // Bounds with k and m are computed in 64 bits.
  EXPECT_EQ(After({"-s,4000m"}).filter.sizeMax, 4000LL * 1048576);
  After({"-d1-2-94"});
  EXPECT_EQ(S().dateFromText, "1-2-94");
  EXPECT_EQ(S().dateToText, "1-2-94");
  const Settings& d2 = After({"-d,12-31-93"});
  EXPECT_EQ(S().dateFromText, "");
  EXPECT_EQ(S().dateToText, "12-31-93");
  EXPECT_EQ(d2.filter.dateMin, 0);  // only an upper bound: the lower keeps its default
  After({"-dfvs2", "-dts"});
  EXPECT_TRUE(S().monthNames && S().shortYear && S().shortTime);
  EXPECT_EQ(S().dateFormatSetting, 2);
}

TEST(Options, TreeReturnAndSearch) {
  const Settings& t1 = After({"-tfd3"});
  EXPECT_TRUE(t1.treeList && t1.showPaths);
  EXPECT_EQ(t1.treeDepth, 0);  // the depth is read from position 4: "d3"
  // Counted from 1, position 4 of -td2 is the digit itself, so here the depth is taken.
  EXPECT_EQ(After({"-td2"}).treeDepth, 2);
  EXPECT_TRUE(After({"-t"}).treeList);
  // A second -t starts its flags afresh: the paths shown by -tf are gone after -tp.
  const Settings& t3 = After({"-tf", "-tp"});
  EXPECT_TRUE(t3.treeList);
  EXPECT_FALSE(t3.showPaths);
  EXPECT_FALSE(After({"-r"}).returnCode);
  EXPECT_TRUE(After({"-rc"}).returnCode);
  EXPECT_EQ(S().returnMode, 'c');
  const Settings& u = After({"-urbtvx"});
  EXPECT_TRUE(u.recurse && u.bellAtEnd && u.showTimer && u.verboseSearch && u.matchArchiveNames);
  EXPECT_TRUE(u.fullPath);
  After({"-ur", "-u-"});
  EXPECT_FALSE(S().recurse);
}

TEST(Options, BuiltInExtensionsAdmitTheArchiveNames) {
  After({"-us"});
  const FileSpecList& a = S().archiveSpecs;
  for (const char* n : {"X.ARC", "X.ARJ", "X.CPT", "X.CPZ", "X.DWC", "X.EXE", "X.GZ",  "X.HA",  "X.HPK",
                        "X.ZPK", "X.HAP", "X.HYP", "X.ICE", "X.LHA", "X.PIT", "X.SIT", "X.LAR", "X.LBR",
                        "X.LIB", "X.LIF", "X.LIM", "X.LZH", "X.LZS", "X.CD",  "X.MD",  "X.PAK", "X.SEA",
                        "X.SHK", "X.SQZ", "X.RAR", "X.SAR", "X.TAR", "X.Y",   "X.Z",   "X.ZIP", "X.ZOO",
                        "X.TGZ", "X.TAZ", "X.QQZ"})
    EXPECT_TRUE(a.Matches(n)) << n;
  // Near misses must fail as well, so a pattern that is cut short or too wide, such as one
  // admitting X.GZIP for X.GZ, is noticed.
  for (const char* n : {"X.TXT", "X.DOC", "X", "X.ZI", "X.ARX", "X.C", "X.GZIP", "X.ZZZZ"})
    EXPECT_FALSE(a.Matches(n)) << n;
}

// A command line the program must refuse. The caret counts from 1 within the token and may lie one
// past its end: -l lacks a letter, so it is 3.
struct ErrorCase {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string shown;  // the token as the message shows it
  std::size_t caret;  // position of the offending character
};

TEST(Options, UnrecognizedSwitchesStopTheRun) {
  const ErrorCase cases[] = {
      {{"x", "-l"}, {}, "-l", 3},        {{"x", "-lsx"}, {}, "-lsx", 4}, {{"x", "-u"}, {}, "-u", 3},
      {{"x", "-m+"}, {}, "-m+", 3},      {{"x", "-oz"}, {}, "-oz", 3},   {{"x", "-o-z"}, {}, "-o-z", 4},
      {{"x", "-?"}, {}, "-?", 2},        {{"x", "-i^q"}, {}, "-i^q", 4}, {{"x", "-Q"}, {}, "-q", 2},
      {{"x"}, {{"ARVCMD", "-a+ -q"}}, "-q (ARVCMD)", 2},
  };
  for (const ErrorCase& c : cases) {
    arvtest::RunResult r = arvtest::RunArv(c.args, c.env);
    EXPECT_EQ(r.code, 255) << c.shown;
    // The message's lead-in is 21 characters long, so a caret at position p needs p + 20 blanks
    // before it; for -q, p is 2 and 22 blanks put it under the q.
    std::string expect = "Unrecognized option: " + c.shown + "\r\n" + std::string(c.caret + 20, ' ') + "^\r\n" +
                         "Usage: ARV archive [datafiles] [options] [@picklist] [[|pipe] > stdout]\r\n";
    EXPECT_EQ(r.out.substr(0, expect.size()), expect) << c.shown;
  }
}

}  // namespace
}  // namespace arv
