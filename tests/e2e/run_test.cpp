// Whole runs of the built program: the search, the per-file driver, the run
// summary and the exit codes.
#include <utime.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Crlf;
using arvtest::Member;
using arvtest::RunArv;
using arvtest::TempDir;

const std::string kBanner = "\xFE ARV 1.0.0 archive viewer\r\n";

std::string DosOf(const TempDir& d) {
  std::string s = d.Slash();
  for (char& c : s) {
    if (c == '/') c = '\\';
    else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

std::string SmallZip(const std::string& name = "A.TXT", unsigned flags = 0) {
  Member m{name, 5, 5, 0x11223344, arvtest::DosTime(2000, 1, 1, 0, 0, 0)};
  m.flags = flags;
  return arvtest::MakeZip({m});
}

// The identification lines ("Examined ...") of an output, in order.
std::vector<std::string> Examined(const std::string& out) {
  std::vector<std::string> v;
  for (std::size_t i = out.find(" Examined "); i != std::string::npos; i = out.find(" Examined ", i + 1)) {
    std::size_t e = out.find("\r\n", i);
    v.push_back(out.substr(i + 10, e - i - 10));
  }
  return v;
}

TEST(Run, UsageScreen) {
  arvtest::RunResult r = RunArv({});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Usage: ARV archive [datafiles] [options] [@picklist] [[|pipe] > stdout]\r\n\r\n"
                        "\t-a[\xF1]\t\tANSI\t\t-b[\xF1]\t\tBare List\r\n",
                        0),
            0u);
  EXPECT_NE(r.out.find("\t-l[s\xF1]\t\tLowercase\t-i[^][adhprsv]\tAttributes\r\n\r\nARV 1.0.0 archive viewer\r\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("\xFE"), std::string::npos);  // no summary after the usage screen
  EXPECT_EQ(RunArv({"-?"}).out, r.out);
  // Switches of ARVCMD are applied first: the colour reset and the bell end it.
  arvtest::RunResult ab = RunArv({}, {{"ARVCMD", "-a+ -ub"}});
  EXPECT_EQ(ab.out, r.out + "\x1b[0;40;37m\x1b[0m\x07");
}

TEST(Run, PathAndFileNotFound) {
  TempDir d;
  std::string dos = DosOf(d);
  arvtest::RunResult r = RunArv({d.Slash() + "nope/"});
  EXPECT_EQ(r.out, "\r\nPath not found: " + dos + "NOPE\\\r\n\r\nFile not found: " + dos + "NOPE\\\r\n\r\n" + kBanner);
  EXPECT_EQ(r.code, 0);
  arvtest::RunResult f = RunArv({d.Slash() + "*.zip"});
  EXPECT_EQ(f.out, "\r\nFile not found: " + dos + "*.ZIP\r\n\r\n" + kBanner);
  // An empty directory with -uv: the Searching line, then not found.
  arvtest::RunResult v = RunArv({d.Slash(), "-uv"});
  EXPECT_EQ(v.out, "\r\n\xFE Searching " + dos + "\r\n\r\nFile not found: " + dos + "\r\n\r\n" + kBanner);
  // With -r and nothing examined the exit code is 0 and nothing follows.
  EXPECT_EQ(RunArv({d.Slash() + "*.zip", "-rc"}).out, "");
}

TEST(Run, RecursionOrderAndFullPaths) {
  TempDir d;
  d.Write("ROOT.ZIP", SmallZip());
  d.Write("A/IN_A.ZIP", SmallZip());
  d.Write("B/IN_B.ZIP", SmallZip());
  d.Write("B/C/IN_C.ZIP", SmallZip());
  d.Write(".HIDDEN/IN_H.ZIP", SmallZip());
  std::string dos = DosOf(d);
  arvtest::RunResult r = RunArv({d.Slash() + "*.ZIP", "-ur", "-mi"});
  // The directory's files first, then its subdirectories, last listed first.
  EXPECT_EQ(Examined(r.out), (std::vector<std::string>{dos + "ROOT.ZIP", dos + "B\\IN_B.ZIP", dos + "B\\C\\IN_C.ZIP",
                                                       dos + "A\\IN_A.ZIP", "4 files.  In 4 files found    4 matched names."}));
  // Without recursion only the directory itself.
  EXPECT_EQ(Examined(RunArv({d.Slash(), "-mi"}).out), (std::vector<std::string>{"ROOT.ZIP (Zip v2.0 Archive)"}));
}

TEST(Run, SummaryLines) {
  TempDir d;
  d.Write("ONE.ZIP", SmallZip());
  arvtest::RunResult one = RunArv({d.Slash() + "one.zip"});
  // One file: no "Examined N files" line, but the banner after an empty line.
  EXPECT_EQ(one.out.substr(one.out.size() - kBanner.size() - 2), "\r\n" + kBanner);
  EXPECT_EQ(Examined(one.out).size(), 1u);
  // Five files examined, one archive found: no " In " part.
  TempDir five;
  five.Write("A.ZIP", SmallZip());
  for (const char* n : {"B.TXT", "C.TXT", "D.TXT", "E.TXT"}) five.Write(n, std::string(40, 't'));
  arvtest::RunResult r = RunArv({five.Slash(), "-ms"});
  EXPECT_NE(r.out.find("\r\n\xFE Examined 5 files.    1 matched name.\r\n" + kBanner), std::string::npos);
  // A note left by the last archive stands in for the empty line.
  TempDir p;
  p.Write("P.ZIP", SmallZip("S.TXT", 1));
  arvtest::RunResult pw = RunArv({p.Slash()});
  EXPECT_NE(pw.out.find("\xFE This archive contains passworded files.\r\n" + kBanner), std::string::npos);
}

TEST(Run, ArchiveNamesUnlistableFilesAndCounts) {
  TempDir d;
  d.Write("GOOD.ZIP", SmallZip());
  d.Write("BAD.ZIP", SmallZip());
  d.Write("NOTES.TXT", std::string(40, 'n'));
  d.Write("UNL.LST", "BAD.ZIP\n");
  std::string dos = DosOf(d);
  arvtest::RunResult r = RunArv({d.Slash() + "*.ZIP", "-pv" + d.Slash() + "unl.lst", "-mi"});
  EXPECT_NE(r.out.find("\r\n\xFE File marked as unlistable: " + dos + "BAD.ZIP\r\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Examined BAD.ZIP"), std::string::npos);
  EXPECT_NE(r.out.find("\xFE Examined 2 files. "), std::string::npos);
  // The last file examined is the unlistable one: mode i gives 254.
  TempDir last;
  last.Write("ZZZ.ZIP", SmallZip());
  last.Write("AAA.ZIP", SmallZip());
  last.Write("UNL.LST", "ZZZ.ZIP\n");
  EXPECT_EQ(RunArv({last.Slash() + "*.ZIP", "-pv" + last.Slash() + "unl.lst", "-ri"}).code, 254);
  EXPECT_EQ(RunArv({last.Slash() + "aaa.zip", "-ri"}).code, 50);
  // -ux: a Found line for every file whose name matches the data files,
  // after its listing; without data files, for every file.
  arvtest::RunResult ux = RunArv({d.Slash() + "*.ZIP", "-ux", "good.*", "-mi"});
  EXPECT_NE(ux.out.find("GOOD.ZIP (Zip v2.0 Archive)\r\n\r\n\xFE Found " + dos + "GOOD.ZIP\r\n"), std::string::npos);
  EXPECT_EQ(ux.out.find("Found " + dos + "BAD.ZIP"), std::string::npos);
  arvtest::RunResult all = RunArv({d.Slash(), "-ux", "-mi"});
  EXPECT_NE(all.out.find("Found " + dos + "NOTES.TXT"), std::string::npos);
  EXPECT_NE(all.out.find("Found " + dos + "UNL.LST"), std::string::npos);
}

TEST(Run, ReturnCodeModes) {
  TempDir d;
  Member a{"A.TXT", 5, 5, 0, 0}, b{"B.TXT", 5, 5, 0, 0}, c{"C.DOC", 5, 5, 0, 0};
  d.Write("M.ZIP", arvtest::MakeZip({a, b, c}));
  arvtest::RunResult rc = RunArv({d.Slash() + "m.zip", "-rc"});
  EXPECT_EQ(rc.code, 3);
  EXPECT_EQ(rc.out.find(kBanner), std::string::npos);  // no summary at all
  EXPECT_EQ(RunArv({d.Slash() + "m.zip", "-rc", "*.TXT"}).code, 2);
  // A self-extracting archive with a passworded member: 0x08 | 0x02.
  arvtest::Bytes exe;
  exe.str("MZ").u16(100).u16(3).zeros(2 * 512 + 100 - 6);
  TempDir s;
  s.Write("SFX.EXE", exe.str() + SmallZip("X.TXT", 1));
  EXPECT_EQ(RunArv({s.Slash() + "sfx.exe", "-ra"}).code, 0x0A);
  // The count of matched names wraps to its low eight bits.
  std::vector<Member> many;
  for (int i = 0; i < 300; ++i) many.push_back(Member{"F" + std::to_string(i), 1, 1, 0, 0});
  TempDir m;
  m.Write("MANY.ZIP", arvtest::MakeZip(many));
  EXPECT_EQ(RunArv({m.Slash() + "many.zip", "-rc"}).code, 44);
  // -r alone changes nothing: the summary is printed and the exit code is 0.
  arvtest::RunResult plain = RunArv({d.Slash() + "m.zip", "-r"});
  EXPECT_EQ(plain.code, 0);
  EXPECT_NE(plain.out.find(kBanner), std::string::npos);
}

TEST(Run, LongHostNamesAreKeptWhole) {
  TempDir d;
  d.Write("A_Rather_Long_Archive_Name.zip", SmallZip());
  d.Write("my-favourite-options.cfg", "-mq -vn\n");
  arvtest::RunResult r = RunArv({d.Slash() + "a_rather_long_archive_name.zip", "-po" + d.Slash() + "my-favourite-options.cfg"});
  EXPECT_EQ(r.out, "A.TXT\r\n");
  EXPECT_NE(RunArv({d.Slash() + "A_RATHER_LON*.ZIP", "-mi"}).out.find("Examined A_RATHER_LONG_ARCHIVE_NAME.ZIP"),
            std::string::npos);
}

TEST(Run, LongNamesMatchWholeAndByTheirLastDot) {
  TempDir d;
  for (const char* n : {"tool-1.2.zip", "pkg.tar.gz", "backup-2023-06-15.zip", "backup-2023-06-16.zip",
                        "backup-2023-07-01.zip", "notes.txt"})
    d.Write(n, SmallZip());
  auto names = [&](const std::vector<std::string>& args) {
    std::vector<std::string> v;
    for (const std::string& s : Examined(RunArv(args).out))
      if (!std::isdigit(static_cast<unsigned char>(s[0]))) v.push_back(s.substr(0, s.find(' ')));  // not the summary
    return v;
  };
  using V = std::vector<std::string>;
  // The extension is what follows the last dot.
  EXPECT_EQ(names({d.Slash() + "*.zip", "-mi"}),
            (V{"BACKUP-2023-06-15.ZIP", "BACKUP-2023-06-16.ZIP", "BACKUP-2023-07-01.ZIP", "TOOL-1.2.ZIP"}));
  EXPECT_EQ(names({d.Slash() + "*.tar.gz", "-mi"}), (V{"PKG.TAR.GZ"}));
  // -us: the usual archive extensions, also behind a version number.
  EXPECT_EQ(names({d.Slash() + "*.txt", "-us", "-mi"}),
            (V{"BACKUP-2023-06-15.ZIP", "BACKUP-2023-06-16.ZIP", "BACKUP-2023-07-01.ZIP", "NOTES.TXT", "PKG.TAR.GZ",
               "TOOL-1.2.ZIP"}));
  // A name without wildcards is that file alone.
  EXPECT_EQ(names({d.Slash() + "backup-2023-06-15.zip", "-mi"}), (V{"BACKUP-2023-06-15.ZIP"}));
}

TEST(Run, SwitchesBeforeTheArchiveAndLongForms) {
  TempDir d;
  d.Write("sub/A.ZIP", SmallZip());
  d.Write("-odd.zip", SmallZip("ODD.TXT"));
  // The archive argument is the first that is not a switch.
  arvtest::RunResult after = RunArv({d.Slash(), "-ur", "-mq"});
  arvtest::RunResult before = RunArv({"-ur", "-mq", d.Slash()});
  EXPECT_EQ(before.code, 0);
  EXPECT_EQ(before.out, after.out);
  EXPECT_NE(before.out.find("A.TXT"), std::string::npos) << before.out;
  // A file whose name begins with "-" is reached as ./-name.
  EXPECT_NE(RunArv({"./-odd.zip", "-mq"}, {}, d.path().string()).out.find("ODD.TXT"), std::string::npos);
  // Only switches: the usage screen, as with no argument.
  EXPECT_EQ(RunArv({"-mq"}).out, RunArv({}).out);
  arvtest::RunResult help = RunArv({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind(RunArv({}).out, 0), 0u);  // the usage screen first
  EXPECT_NE(help.out.find("\r\nAdded since:\r\n"), std::string::npos);
  arvtest::RunResult version = RunArv({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "ARV 1.0.0 archive viewer\r\n");
}

TEST(Run, AHintWhenTheShellExpandedAWildcard) {
  TempDir d;
  d.Write("A.ZIP", SmallZip());
  d.Write("B.ZIP", SmallZip());
  d.Write("C.ZIP", SmallZip());
  // arv *.zip in that directory: the archive and two data files, all files.
  arvtest::RunResult expanded = RunArv({"A.ZIP", "B.ZIP", "C.ZIP"}, {}, d.path().string());
  EXPECT_NE(expanded.err.find("quote the pattern, as in arv '*.zip', so that ARV matches it itself"),
            std::string::npos);
  EXPECT_EQ(expanded.out, RunArv({"A.ZIP", "B.ZIP", "C.ZIP"}, {}, d.path().string()).out);
  // Real member patterns, or no data file at all: no hint.
  EXPECT_EQ(RunArv({"A.ZIP", "*.TXT"}, {}, d.path().string()).err, "");
  EXPECT_EQ(RunArv({"A.ZIP"}, {}, d.path().string()).err, "");
}

TEST(Run, FilesAndDirectoriesThatCannotBeReadArePassedOver) {
  TempDir d;
  d.Write("A.ZIP", SmallZip("FIRST.TXT"));
  d.Write("B.ZIP", SmallZip("SECRET.TXT"));
  d.Write("C.ZIP", SmallZip("LAST.TXT"));
  d.Write("locked/D.ZIP", SmallZip("HIDDEN.TXT"));
  d.Write("open/E.ZIP", SmallZip("DEEP.TXT"));
  if (arvtest::kWindowsHost) GTEST_SKIP() << "file modes are POSIX's; Windows denies through ACLs and sharing (see WindowsHost)";
  namespace fs = std::filesystem;
  fs::permissions(d.path() / "B.ZIP", fs::perms::none);
  fs::permissions(d.path() / "locked", fs::perms::none);
  arvtest::RunResult r = arvtest::RunArvUnprivileged({d.Slash(), "-ur"});
  if (r.code == 121) GTEST_SKIP() << "cannot run as an unprivileged user here";
  // One line each, and the run goes on with the files after them.
  EXPECT_NE(r.out.find("\r\n\xFE Cannot open " + DosOf(d) + "B.ZIP: Permission denied\r\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\r\n\xFE Cannot open " + DosOf(d) + "LOCKED\\: Permission denied\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("LAST.TXT"), std::string::npos);
  EXPECT_NE(r.out.find("DEEP.TXT"), std::string::npos);
  EXPECT_EQ(r.out.find("SECRET.TXT"), std::string::npos);
  // Exit code 1 where it would be 0; a return-code mode keeps its value.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(arvtest::RunArvUnprivileged({d.Slash(), "-ri"}).code, 50);
  // Read ahead on worker threads, the same.
  arvtest::RunResult ahead = arvtest::RunArvUnprivileged({d.Slash(), "-ur"}, "", {{"ARVLOOKAHEAD", "1"}});
  EXPECT_EQ(ahead.out, r.out);
  EXPECT_EQ(ahead.code, r.code);
  // A directory given that cannot be read is said once, not also as not found.
  const arvtest::RunResult locked = arvtest::RunArvUnprivileged({d.Slash() + "locked/"});
  EXPECT_NE(locked.out.find("Cannot open " + DosOf(d) + "LOCKED\\: Permission denied"), std::string::npos) << locked.out;
  EXPECT_EQ(locked.out.find("File not found"), std::string::npos) << locked.out;
  EXPECT_EQ(locked.code, 1);
  fs::permissions(d.path() / "locked", fs::perms::owner_all);
}

// A file that the first read takes whole is opened without a status call:
// its time is asked for only where it is shown, by a reader (a single
// compressed file's member) or by the totals line. A file larger than the
// read is examined as it is opened. Each shows its own date, with and
// without look-ahead, with and without the totals.
TEST(Run, FileTimesWhereTheyAreShown) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "file times set with utime";
  TempDir d;
  struct Case {
    const char* name;
    std::string bytes;
    long long mtime;
    const char* date;
    bool memberShowsIt;  // the member's date is the file's
  };
  const Case cases[] = {
      {"T.Z", std::string("\x1f\x9d\x90", 3) + std::string(36, 'z'), 981201600, "02-03-2001", true},
      {"A.ZIP", SmallZip(), 1015243200, "03-04-2002", false},
      {"BIG.ZIP", arvtest::MakeZip({Member{"B.DAT", 40000, 40000, 1, arvtest::DosTime(2000, 1, 1, 0, 0, 0)}}),
       1049544000, "04-05-2003", false},
  };
  for (const Case& c : cases) {
    const std::string path = d.Write(c.name, c.bytes).string();
    utimbuf t{static_cast<time_t>(c.mtime), static_cast<time_t>(c.mtime)};
    ASSERT_EQ(utime(path.c_str(), &t), 0);
  }
  for (const char* ahead : {"0", "1"}) {
    for (bool quiet : {false, true}) {
      std::vector<std::string> args = {d.Slash()};
      if (quiet) args.push_back("-mq");
      const arvtest::RunResult r = RunArv(args, {{"TZ", "UTC0"}, {"ARVLOOKAHEAD", ahead}});
      const std::string where = std::string("look-ahead ") + ahead + (quiet ? " -mq" : "");
      for (const Case& c : cases) {
        const bool shown = c.memberShowsIt || !quiet;
        EXPECT_EQ(r.out.find(std::string(c.date) + " 12:00:00p") != std::string::npos, shown) << c.name << ", " << where;
      }
    }
  }
}

TEST(Run, LookAheadListsWhatASingleThreadLists) {
  // Every fixture, three times over in directories of different sizes, some
  // not chosen by the archive patterns, and archives that the workers hand
  // back (more members, more bytes of names and a longer listing than a
  // file read ahead may hold): the listing read and listed ahead on worker
  // threads is the listing of one thread, byte for byte, in every list form.
  namespace fs = std::filesystem;
  TempDir d;
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(arvtest::FixturePath(""))) {
    if (!e.is_regular_file()) continue;
    const std::string bytes = arvtest::ReadFile(e.path());
    const std::string name = std::to_string(n++) + e.path().extension().string();
    d.Write("ALL/" + name, bytes);
    d.Write("SOME/" + std::to_string(n % 7) + "/" + name, bytes);
    if (n % 3 == 0) d.Write(name, bytes);
  }
  ASSERT_GT(n, 100);
  std::vector<Member> many, longNames, wide;
  for (int i = 0; i < 300; ++i)
    many.push_back(Member{"M" + std::to_string(i) + ".TXT", 10, 5, 7u * i, arvtest::DosTime(2001, 2, 3, 4, 5, 6)});
  for (int i = 0; i < 40; ++i)
    longNames.push_back(Member{"D/" + std::string(900, static_cast<char>('A' + i % 26)) + std::to_string(i), 1, 1, 0, 0});
  for (int i = 0; i < 100; ++i)  // fewer members and bytes of names than hand back, a longer listing
    wide.push_back(Member{"P" + std::to_string(i) + std::string(100, 'W'), 3, 2, 0, arvtest::DosTime(2010, 5, 6, 7, 8, 9)});
  for (const std::string dir : {"ALL/", "SOME/2/", ""}) {
    d.Write(dir + "ZZMANY.ZIP", arvtest::MakeZip(many));
    d.Write(dir + "ZZLONG.ZIP", arvtest::MakeZip(longNames));
    d.Write(dir + "ZZWIDE.ZIP", arvtest::MakeZip(wide, "a comment\r\nof two lines"));
  }
  const std::string all = d.Slash();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {all, "-ur"},
           {all + "*.zip", "-ur", "-mx"},
           {all, "-ur", "-us", "-vt"},
           {all, "-ur", "-mj"},
           {all, "-ur", "-vc", "-b"},
           {all, "-ur", "-w", "-oe"},
           {all, "-ur", "-t"},
           {all, "-ur", "-fp", "-fc", "-mt"},
           {all, "*.TXT", "-ur", "-ms"},
           {all, "-ur", "-mz", "-a"},
           {all, "-ur", "-vnnnnn"},
           {all, "-ur", "-rc"},
           {all, "-ur", "-ra"},
       }) {
    arvtest::RunResult one = RunArv(args, {{"ARVLOOKAHEAD", "0"}});
    arvtest::RunResult ahead = RunArv(args);
    EXPECT_EQ(ahead.out, one.out) << args[1] << " " << args.back();
    EXPECT_EQ(ahead.code, one.code) << args[1] << " " << args.back();
    EXPECT_GT(one.out.size(), 4000u) << args[1] << " " << args.back();
  }
  // The output's character set and line ends, set for the whole run.
  const std::map<std::string, std::string> utf8 = {{"ARVCHARSET", "utf8"}, {"ARVEOL", "lf"}};
  std::map<std::string, std::string> utf8One = utf8;
  utf8One["ARVLOOKAHEAD"] = "0";
  EXPECT_EQ(RunArv({all, "-ur"}, utf8).out, RunArv({all, "-ur"}, utf8One).out);
}

TEST(Run, CharacterSetFromTheLocaleNameAndLineEnds) {
  TempDir d;
  d.Write("A.ZIP", SmallZip());
  // The first of LC_ALL, LC_CTYPE and LANG that is set, by its text, even
  // when that locale is not installed: the margin square in UTF-8.
  const std::map<std::string, std::string> none = {{"ARVCHARSET", ""}, {"LC_ALL", ""}};
  auto square = [&](std::map<std::string, std::string> env) {
    env.insert(none.begin(), none.end());
    std::string out = RunArv({d.Slash() + "a.zip"}, env).out;
    if (out.find("\xE2\x96\xA0 Examined") != std::string::npos) return std::string("utf8");
    if (out.find("\xFE Examined") != std::string::npos) return std::string("cp437");
    return out;
  };
  EXPECT_EQ(square({{"LANG", "xx_YY.UTF-8"}}), "utf8");
  EXPECT_EQ(square({{"LC_CTYPE", "de_DE.utf8"}, {"LANG", "C"}}), "utf8");
  EXPECT_EQ(square({{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}), "cp437");
  EXPECT_EQ(square({}), "cp437");
  // ARVEOL=lf: the same lines, each ending with LF alone.
  const std::string crlf = RunArv({d.Slash() + "a.zip", "-vc"}).out;
  std::string lf = RunArv({d.Slash() + "a.zip", "-vc"}, {{"ARVEOL", "lf"}}).out;
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  std::string expected;
  for (std::size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) expected += crlf[i];
  EXPECT_EQ(lf, expected);
}

TEST(Run, QuietModeAndLowerCaseArguments) {
  TempDir d;
  d.Write("Q.ZIP", SmallZip());
  // -mq: the entry lines only, no identification, no summary.
  arvtest::RunResult q = RunArv({d.Slash() + "Q.zip", "-MQ"});
  EXPECT_EQ(q.out, "         5           5  1.000  01-01-2000 12:00:00a  A.TXT\r\n");
}

}  // namespace

namespace {

TEST(Run, FailedWritesAndFileSystemErrorsEndTheRun) {
  EXPECT_EQ(arvtest::RunArvWithFailingOutput({}), 1);
  TempDir d;
  d.Write("A.ZIP", SmallZip());
  EXPECT_EQ(arvtest::RunArvWithFailingOutput({d.Slash()}), 1);
}

}  // namespace

namespace {

// Patterns as users type them: in UTF-8 for UTF-8 names; a "*" inside a
// name part gets a hint, once, and matches as it did; "(text)*" finds a
// substring.
TEST(Run, PatternsMatchWhatUsersType) {
  const std::string utf8 = arvtest::FixturePath("names/python-utf8.zip");
  const arvtest::RunResult naive = RunArv({utf8, "na\xC3\xAFve.txt"});
  EXPECT_NE(naive.out.find("1 File."), std::string::npos) << naive.out;
  EXPECT_NE(RunArv({utf8, "\xE6\x97\xA5*"}).out.find("1 File."), std::string::npos);
  TempDir d;
  d.Write("P.ZIP", arvtest::MakeZip({Member{"README.TXT", 5, 5, 0, 0}, Member{"MANUAL.TXT", 5, 5, 0, 0}}));
  const arvtest::RunResult stars = RunArv({d.Slash() + "p.zip", "*readme*", "ma*n"});
  EXPECT_NE(stars.out.find("2 Files."), std::string::npos) << stars.out;
  EXPECT_EQ(stars.err,
            "arv: '*readme*' matches as '*' does: after a '*' the rest of a name or extension is not compared; "
            "for names that hold readme write '(readme)*'\n");
  const arvtest::RunResult sub = RunArv({d.Slash() + "p.zip", "(readme)*"});
  EXPECT_NE(sub.out.find("1 File."), std::string::npos) << sub.out;
  EXPECT_EQ(sub.err, "");
}

}  // namespace

namespace {

// What the switches cannot read is an error; ISO dates read in every
// country; a path that begins with "/" is a path where the host's root is
// "/"; a FIFO named is no regular file.
TEST(Run, BadInputGetsAnError) {
  TempDir d;
  d.Write("A.ZIP", arvtest::MakeZip({Member{"A.TXT", 5, 5, 0, arvtest::DosTime(2024, 5, 17, 14, 30, 0)}}));
  const std::string a = d.Slash() + "a.zip";
  EXPECT_NE(RunArv({a, "-d2030-01-01,"}).out.find("No Files."), std::string::npos);
  EXPECT_NE(RunArv({a, "-d2024-05-17,2024-05-17"}).out.find("1 File."), std::string::npos);
  EXPECT_NE(RunArv({a, "-dfd1", "-d2024-05-17,"}).out.find("1 File."), std::string::npos);  // day first
  for (const char* bad : {"-dfoo,", "-d13-01-2000,", "-d1-1-2000,5/5", "-s10x,", "-s,1q"}) {
    const arvtest::RunResult r = RunArv({a, bad});
    EXPECT_EQ(r.code, 255) << bad;
    EXPECT_EQ(r.out.find("Unrecognized option: " + std::string(bad)), 0u) << bad << r.out;
  }
  EXPECT_EQ(RunArv({a, "-s10k,1m"}).code, 0);
  if (!arvtest::kWindowsHost) {
    const arvtest::RunResult path = RunArv({a, "/abs/b.zip"});
    EXPECT_EQ(path.code, 0);
    EXPECT_NE(path.out.find("No Files."), std::string::npos) << path.out;
    EXPECT_NE(RunArv({a, "/mq"}).out.find("A.TXT"), std::string::npos);  // still a switch
    ASSERT_TRUE(arvtest::MakeFifo(d.path() / "F.ZIP"));
    const arvtest::RunResult fifo = RunArv({d.Slash() + "F.ZIP"});
    EXPECT_EQ(fifo.code, 1);
    EXPECT_NE(fifo.out.find("Not a regular file: "), std::string::npos) << fifo.out;
    EXPECT_EQ(fifo.out.find("File not found"), std::string::npos);
  }
}

}  // namespace

namespace {

// A listing written while its archive is read (ARVSTREAM=1 streams
// archives of every size) is byte for byte the one written after reading
// it, over every fixture and the switches that change the column listing,
// and with a member budget that cuts archives short.
TEST(Run, StreamedListingsAreTheStoredOnes) {
  const std::string fixtures = arvtest::FixturePath("");
  const auto compare = [&](const std::vector<std::string>& sw, const std::string& budget) {
    std::vector<std::string> args = {fixtures, "-ur"};
    args.insert(args.end(), sw.begin(), sw.end());
    std::map<std::string, std::string> env = {{"ARVLOOKAHEAD", "0"}, {"ARVSTREAM", "0"}};
    if (!budget.empty()) env["ARVMAXMEMBERS"] = budget;
    const arvtest::RunResult kept = RunArv(args, env);
    env["ARVSTREAM"] = "1";
    const arvtest::RunResult streamed = RunArv(args, env);
    const std::string what = (sw.empty() ? "default" : sw[0]) + (budget.empty() ? "" : " budget " + budget);
    EXPECT_EQ(streamed.out, kept.out) << what;
    EXPECT_EQ(streamed.code, kept.code) << what;
  };
  for (const std::vector<std::string>& sw : std::vector<std::vector<std::string>>{
           {}, {"-mq"}, {"-fb", "-fp"}, {"-vc"}, {"-ms", "*.TXT"}, {"-vnhisp", "-fu"}, {"-fc", "-vn-10"},
           {"-a+"}, {"-s10,100"}, {"-i^d"}, {"-ri"}, {"-ra"}, {"^*.TXT", "-d2000-01-01,"}})
    compare(sw, "");
  compare({"-vnhisp"}, "3");
}

}  // namespace
