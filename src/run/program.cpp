#include "run/program.h"

#include <algorithm>
#include <cstdlib>

#include "common/datetime.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/timer.h"
#include "host/codepage.h"
#include "host/console.h"
#include "host/dir.h"
#include "host/path.h"
#include "host/system.h"
#include "listing/json.h"

namespace arv {

namespace {

// A pattern whose name or extension goes on after a "*" matches as if it
// ended there, as in DOS ("*readme*" matches every name): what it matches,
// and how a substring is looked for, once per run on standard error.
void HintAtStars(const std::string& pattern) {
  static bool said = false;
  if (said || pattern.empty() || pattern[0] == '@' || pattern[0] == '^') return;
  const std::size_t slash = pattern.find_last_of("/\\");
  const std::string last = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = last.rfind('.');
  std::string shown, text;
  for (const std::string& part : {last.substr(0, dot), dot == std::string::npos ? std::string() : last.substr(dot)}) {
    const std::size_t star = part.find('*');
    shown += star == std::string::npos ? part : part.substr(0, star + 1);
    if (star == std::string::npos || star + 1 == part.size()) continue;
    // The longest run without a star of the part cut: what was looked for.
    for (std::size_t i = 0; i < part.size();) {
      const std::size_t j = std::min(part.find('*', i), part.size());
      if (j - i > text.size()) text = part.substr(i, j - i);
      i = j + 1;
    }
    if (text.empty()) text = "TEXT";
  }
  if (text.empty()) return;
  said = true;
  host::WriteError("arv: '" + pattern + "' matches as '" + shown +
                   "' does: after a '*' the rest of a name or extension is not compared; for names that hold " +
                   text + " write '(" + text + ")*'");
}

u32 ReturnValue(const RunTotals& totals) {
  switch (CurrentSettings().returnMode) {
    case 'c': return totals.matchCount;
    case 'a': {
      const StatusSet& st = totals.lastStatus;
      u32 v = 0;
      if (st.Has(Status::kAuthenticity)) v |= 0x01;
      if (st.Has(Status::kPassworded)) v |= 0x02;
      if (st.Has(Status::kMultiVolume)) v |= 0x04;
      if (totals.lastSelfExtracting) v |= 0x08;
      if (st.Has(Status::kLongNames)) v |= 0x10;
      if (totals.lastDamaged) v |= 0x80;
      return v;
    }
    default: return totals.resultCode;
  }
}

}  // namespace

void ResetRun() {
  ResetSettings();
  CurrentOptionContext() = OptionContext();
  host::ForgetLastFound();
}

void SetUpCountryAndDates() {
  Settings& r = StartUpSettings();
  SetupCountry(r.dateSepOverride, r.timeSepOverride);
  // A date the switch cannot read is an error, not a bound of nothing: the
  // country's order and separator hold only now.
  const std::string token = "-d" + r.dateFromText + "," + r.dateToText;
  if (!r.dateFromText.empty() && !IsDateText(r.dateFromText)) OptionError(token, 3);
  if (!r.dateToText.empty() && !IsDateText(r.dateToText)) OptionError(token, 4 + r.dateFromText.size());
  if (!r.dateFromText.empty()) r.filter.dateMin = ParseDate(r.dateFromText);
  // The upper bound takes in the whole of its day.
  if (!r.dateToText.empty()) r.filter.dateMax = static_cast<i32>(static_cast<u32>(ParseDate(r.dateToText)) + 0xFFFF);
}

std::string Banner() { return std::string("ARV ") + ARV_VERSION + " archive viewer"; }

void ShowUsage() {
  StartUpSettings().quiet = true;
  const std::string pm = "[\xF1]";
  std::string s = "Usage: ARV archive [datafiles] [options] [@picklist] [[|pipe] > stdout]\r\n\r\n";
  const char* rows[] = {
      "\t-a[\xF1]\t\tANSI\t\t-b[\xF1]\t\tBare List",
      "\t-c[dlmt][..]\tCharacter\t-w[\xF1]\t\tWide List",
      "\t-df[dsv][012]\tDate Format\t-v[acdhinopst]\tView",
      "\t-dt[sl]\t\tTime Format\t-m[dinqstx\xF1]\tList Mode",
      "\t-sr[0-3]\tRatio Format\t-f[bcfiup-]\tList Format",
      "\t-wl[..]\t\tLine Width\t-p[apv]file\tPicklist",
      "\t-d[..][,][..]\tList by Date\t-p[o]file\tOptionlist",
      "\t-s[..][,][..]\tList by Size\t-r[aci\xF1]\tReturn Code",
      "\t-o[adenopr\xF1]\tOrder List\t-u[berstvx\xF1]\tSearch Mode",
      "\t-t[dfp\xF1][..]\tTree List\t-z[\xF1][..]\tTime-Zone",
      "\t-l[s\xF1]\t\tLowercase\t-i[^][adhprsv]\tAttributes",
  };
  for (const char* r : rows) s += std::string(r) + "\r\n";
  s += "\r\n" + Banner() + "\r\n";
  s += "Lists the contents of archive and compressed files, identified by their\r\n"
       "contents, without extracting anything. Quote archive patterns that hold\r\n"
       "wildcards ('*.zip') so that ARV searches for them itself.\r\n";
  host::Write(s);
}

// --help: the usage screen, then what came after the DOS program, a line
// each.
void ShowHelp() {
  ShowUsage();
  const char* lines[] = {
      "",
      "Added since:",
      "  -mj            JSON lines in place of the listing",
      "  -mz            list the tar inside a GNU Zip, compress, bzip2, xz, zstd or lzip file",
      "  -mr            look inside members: archives in archives, listed under their chain",
      "  --help         this screen; --version: the version line",
      "Environment:",
      "  ARVCMD         switches applied before those of the command line",
      "  ARVPATH        home directory of option files and pick lists",
      "  ARVSPEC        archive patterns that -ue adds",
      "  ARVCHARSET     cp437 or utf8: the output's character set (default from the locale)",
      "  ARVEOL         lf: lines end with LF alone",
      "  ARVPROGRESS    0: no progress line on standard error",
      "  ARVMAXMEMBERS  the most members of one archive listed (default 4000000)",
      "  ARVMAXDECODE   -mr: the bytes decoded inside one file at most (default 4G; K, M, G)",
      "  ARVSTREAM      0: never list while reading; 1: also archives under 1 MiB",
      "  ARVLOOKAHEAD   0: no look-ahead threads; 1: look-ahead from the first directory",
      "See man arv for the limits, JSON lines and exit codes.",
  };
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  host::Write(s);
}

int RunProgram(const std::vector<std::string>& args) {
  Settings& r = StartUpSettings();
  RunTotals totals;

  // The member budget: a number of members, at least 1.
  if (const std::string budget = host::GetEnv("ARVMAXMEMBERS"); !budget.empty()) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(budget.c_str(), &end, 10);
    if (end && *end == 0 && v >= 1) r.memberBudget = static_cast<u32>(std::min<unsigned long long>(v, UINT32_MAX - 1));
  }
  // The decoding budget of -mr: bytes, with K, M or G for their binary
  // multiples.
  if (const std::string budget = host::GetEnv("ARVMAXDECODE"); !budget.empty()) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(budget.c_str(), &end, 10);
    int shift = 0;
    if (end && (*end == 'K' || *end == 'k')) shift = 10, ++end;
    else if (end && (*end == 'M' || *end == 'm')) shift = 20, ++end;
    else if (end && (*end == 'G' || *end == 'g')) shift = 30, ++end;
    if (end && *end == 0 && end != budget.c_str()) {
      const unsigned long long cap = (1ull << 62) >> shift;
      r.decodeBudget = static_cast<std::int64_t>(std::min(v, cap) << shift);
    }
  }
  r.homeDir = Cut(host::GetEnv("ARVPATH"));
  if (r.homeDir.empty()) {
    std::string self = host::ProgramDosPath();
    r.homeDir = self.substr(0, self.find_last_of('\\') + 1);
  } else {
    r.homeDir = host::SlashesToDos(r.homeDir);
  }
  UpperCountry(r.homeDir);

  ApplyOptionString(Cut(host::GetEnv("ARVCMD")), "ARVCMD");

  auto finish = [&]() -> int {
    std::string tail;
    // The DOS reset leaves white on black; "\e[0m" gives the terminal its
    // own colours back.
    if (r.ansi) tail += "\x1b[0;40;37m\x1b[0m";
    if (r.bellAtEnd) tail += '\x07';
    host::Write(tail);
    host::Flush();
    return totals.unreadSeen ? 1 : 0;
  };

  // The long forms that today's users try first; the usage screen itself
  // stays the DOS program's.
  for (const std::string& a : args) {
    if (a == "--help") {
      ShowHelp();
      return finish();
    }
    if (a == "--version") {
      host::Write(Banner() + "\r\n");
      host::Flush();
      return 0;
    }
  }
  // The archive argument is the first that is not a switch: switches may
  // come before it (arv -ur -mq old/). Before it only "-" starts a switch,
  // since "/" starts an absolute host path; after it "/" does too.
  std::size_t archiveAt = 0;
  while (archiveAt < args.size() && args[archiveAt].size() > 1 && args[archiveAt][0] == '-' &&
         args[archiveAt] != "-?")
    ++archiveAt;
  if (archiveAt == args.size() || args[archiveAt] == "/?" || args[archiveAt] == "-?") {
    ShowUsage();
    return finish();
  }
  auto applyArgument = [&](const std::string& arg) {
    std::string a = host::HostToCp437(arg);
    LowerAscii(a);
    if (!a.empty() && (a[0] == '-' || (a[0] == '/' && !host::IsRootedHostPath(arg)))) {
      ApplyOption(a);
      return;
    }
    // A pattern beyond ASCII, typed in a UTF-8 locale, also matches the
    // UTF-8 names of archives as they are stored.
    std::string utf8;
    if (host::IsUtf8Name(arg)) {
      utf8 = arg;
      LowerAscii(utf8);
    }
    r.filter.dataFiles.AddArgument(a, utf8);
    HintAtStars(arg);
  };
  for (std::size_t i = 0; i < archiveAt; ++i) applyArgument(args[i]);
  // The archive argument is a host path, kept whole: the search reaches
  // paths longer than the host takes in one call.
  const std::string archiveArg = host::ExpandArchiveArgument(args[archiveAt]);
  std::size_t dataArgs = 0, fileArgs = 0;
  for (std::size_t i = archiveAt + 1; i < args.size(); ++i) {
    applyArgument(args[i]);
    if (!args[i].empty() && args[i][0] != '-' && (args[i][0] != '/' || host::IsRootedHostPath(args[i]))) {
      ++dataArgs;
      fileArgs += host::IsHostFile(args[i]);
    }
  }
  // Data-file arguments that all name existing files are most likely a
  // wildcard the shell expanded: the run goes on as asked.
  if (dataArgs > 0 && fileArgs == dataArgs && host::IsHostFile(args[archiveAt]))
    host::WriteError("arv: quote the pattern, as in arv '*.zip', so that ARV matches it itself");

  SetUpCountryAndDates();
  host::SetColoursInUse(r.ansi);

  std::string dir, name, ext;
  // Host names are long: the parts are not cut to DOS lengths.
  host::SplitDosName(archiveArg, dir, name, ext, std::string::npos, std::string::npos);
  {
    // A file named without wildcards: its spelling as typed.
    const std::string& typed = args[archiveAt];
    std::string last = host::HostToCp437(typed.substr(typed.find_last_of("/\\") + 1));
    std::string upper = last;
    UpperCountry(upper);
    if (!last.empty() && upper == name + ext && last.find_first_of("*?") == std::string::npos) r.exactArchiveName = last;
  }
  const std::string m(1, r.marginChar);
  bool pathFound = true;
  std::unique_ptr<SearchTimer> timer;
  if (dir.size() > 1) {
    host::FindState st;
    const u8 mask = host::kAttrReadOnly | host::kAttrHidden | host::kAttrDirectory;
    if (host::FindFirst(dir.substr(0, dir.size() - 1), mask, st) == host::kErrNoMoreFiles) {
      if (r.jsonLines) JsonHostMessage("error", host::HostPathOfArgument(args[archiveAt]), "Path not found");
      else host::Write("\r\nPath not found: " + SafeText(dir) + "\r\n");
      pathFound = false;
    }
  }
  if (pathFound) {
    r.archiveSpecs.AddArgument(name + ext);
    if (r.archiveSpecs.status != 2) {
      timer = std::make_unique<SearchTimer>();
      host::StartProgress();
      // From here on the settings are only read.
      SearchDirectory(dir, totals);
      host::EndProgress();
      if (r.returnCode) {
        host::Flush();
        const int code = static_cast<int>(ReturnValue(totals) & 0xFF);
        return code == 0 && totals.unreadSeen ? 1 : code;
      }
    }
  }
  // Nothing examined: a FIFO, socket or device named is no regular file; a
  // directory that could not be read was said already.
  const bool special = totals.filesExamined == 0 && host::IsSpecialFile(args[archiveAt]);
  if (special) totals.unreadSeen = true;
  const char* notFound = special ? "Not a regular file" : "File not found";
  const bool sayNotFound = totals.filesExamined == 0 && (special || !totals.unreadSeen);
  if (r.jsonLines) {
    if (sayNotFound) JsonHostMessage("error", host::HostPathOfArgument(args[archiveAt]), notFound);
    JsonSummary(totals.filesExamined, totals.filesFound, totals.matchCount, totals.resultCode);
    host::Flush();
    return totals.unreadSeen ? 1 : 0;
  }
  if (sayNotFound) host::Write("\r\n" + std::string(notFound) + ": " + SafeText(dir + name + ext) + "\r\n");
  if (!r.quiet) {
    std::string s;
    const bool noteLeft = totals.lastStatus.HasAny({Status::kTooManyEntries, Status::kCaseAdjusted,
                                                    Status::kMultiVolume, Status::kEncoded, Status::kAuthenticity,
                                                    Status::kPassworded, Status::kTruncated}) &&
                          !r.noNotes;
    if ((r.listArchives || totals.filesExamined != 0) && !noteLeft) s += "\r\n";
    if (totals.filesExamined > 1) {
      s += m + " Examined " + std::to_string(totals.filesExamined) + " files. ";
      if (totals.filesFound > 1) s += " In " + std::to_string(totals.filesFound) + " files found ";
      s += CountText(totals.matchCount, "matched name") + "\r\n";
    }
    if (r.showTimer && timer) {
      s += m + " Approximate search time: " + timer->ElapsedText() + "\r\n";
      timer.reset();
    }
    s += m + " " + Banner() + "\r\n";
    if (r.filter.dataFiles.status != 0 || r.archiveSpecs.status != 0 || r.unlistableSpecs.status != 0)
      s += m + " Invalid filespecs ignored.\r\n";
    if (r.configMissing) s += m + " Configuration file(s) not found.\r\n";
    host::Write(s);
  }
  return finish();
}

}  // namespace arv
