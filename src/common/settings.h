// The run's settings: every switch (from ARVCMD, the command line and option
// files), the listing's layout, the member filter, the archive patterns and
// the country conventions. Start-up builds them (StartUpSettings); from the
// first file searched on they are only read (CurrentSettings), by the
// program's thread and the look-ahead workers alike.
#pragma once
#include <memory>
#include <string>

#include "common/patterns.h"
#include "common/types.h"

namespace arv {

// The upper size bound when none is given: every size passes.
constexpr i64 kNoSizeBound = INT64_MAX;

struct CountryRecord {
  u16 dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char decimalSep = '.';
  char dateSep = '-';
  char timeSep = ':';
  bool clock24 = false;
};

// Which members a listing shows and counts: the member-name patterns
// (datafiles, -pp, @lists) and the bounds of -d, -s and -i.
struct EntryFilter {
  EntryFilter() {
    dataFiles.excludePrefix = '^';
    dataFiles.width = 32;
  }
  FileSpecList dataFiles;
  i64 sizeMin = 0;
  i64 sizeMax = kNoSizeBound;
  i32 dateMin = 0;
  i32 dateMax = 0x7FFFFFFF;
  u16 attrInclude = 0xFFFF;
  u16 attrExclude = 0;
};

struct Settings {
  Settings() { unlistableSpecs.options = soEmptyWild; }

  // The most members of one archive listed (ARVMAXMEMBERS): beyond them
  // the note that the archive holds more than ARV can process.
  u32 memberBudget = kDefaultMemberBudget;
  static constexpr u32 kDefaultMemberBudget = 4000000;
  // -mr: the decoded bytes of inner members one file on disk may take
  // (ARVMAXDECODE), whatever their depth.
  std::int64_t decodeBudget = kDefaultDecodeBudget;
  static constexpr std::int64_t kDefaultDecodeBudget = std::int64_t{4} << 30;

  // Lists: -a, -b, -w, -t.
  bool ansi = false;
  bool bareList = false;
  bool wideList = false;
  bool treeList = false;
  u16 treeDepth = 0;
  // List modes (-m): identification lines only (-mi), no notes, quiet,
  // only archives with matching members (-ms), text searched for encoded
  // archives (-mt), the raw list (-mx), JSON lines (-mj), the tar inside a
  // compressed file (-mz).
  bool listArchives = true;
  bool noNotes = false;
  bool quiet = false;
  bool matchingOnly = false;
  bool searchText = false;
  bool rawList = false;
  bool jsonLines = false;
  bool listTarInside = false;
  bool lookInside = false;  // -mr: examine members as files of their own
  // List format (-f): directory headings, cut names, the full path in the
  // identification line, directory and volume marks, member paths, Unix
  // style.
  bool dirHeadings = false;
  bool cutNames = false;
  bool fullPath = false;
  bool markDirectories = false;
  bool showPaths = false;
  bool unixStyle = false;
  // Columns and comments (-v), order (-o), case (-l), characters (-c),
  // line width (-wl) and ratio form (-sr).
  std::string viewColumns = "o-10a-11r_dt_n";
  bool viewComments = false;
  char orderKey = 0;  // 0: as stored
  bool orderReverse = false;
  // Names as stored (-ls, the default), else in lower case (-l+) or upper
  // case (-l-). The tree list always changes the case: lower case after
  // -l+, even where a later -ls keeps the other lists' names as stored.
  bool namesAsStored = true;
  bool lowerNames = false;
  char marginChar = static_cast<char>(254);
  char lineChar = 0;  // 0: the code page's horizontal line
  u8 lineWidth = 79;
  u8 ratioFormat = 0;
  EntryFilter filter;

  // The exit code (-r): 'i' result code, 'c' matched names, 'a' bits.
  bool returnCode = false;
  char returnMode = 'i';
  // The search (-u): subdirectories, the bell at the end, files whose own
  // name matches the data files, each directory said, the search time.
  bool recurse = false;
  bool bellAtEnd = false;
  bool matchArchiveNames = false;
  bool verboseSearch = false;
  bool showTimer = false;
  // The files to examine (the archive argument, -pa, -us, -ue) and those
  // never to list (-pv).
  FileSpecList archiveSpecs;
  // The archive argument's last part as typed, where it has no wildcards:
  // among names that differ only in case, the one spelt so is the file
  // meant (empty: none).
  std::string exactArchiveName;
  FileSpecList unlistableSpecs;

  // Dates and times: the bounds of -d as given (read once the country is
  // known), -df, -dt, -cd, -ct, the zone of -z or TZ, and the country
  // conventions that result.
  std::string dateFromText, dateToText;
  i16 zoneSetting = -24;  // -24: from TZ
  i16 dateFormatSetting = -1;  // -1: the country's
  bool shortTime = false;
  bool shortYear = false;
  bool monthNames = false;
  char dateSepOverride = 0;
  char timeSepOverride = 0;
  CountryRecord country;
  i32 zoneHours = 0;
  // Times are converted with the host's zone rules (TZ unset, or a zone name
  // without an offset such as Europe/Paris) rather than fixed hours.
  bool hostZone = false;

  // Where option files and pick lists are looked for, and whether one that
  // was named is missing (said in the run summary).
  std::string homeDir;
  bool configMissing = false;
};

namespace detail {
inline Settings& SettingsStorage() {
  static Settings s;
  return s;
}
inline unsigned& SettingsGeneration() {
  static unsigned g = 0;
  return g;
}
}  // namespace detail

// The settings as start-up builds them; nothing else writes them.
inline Settings& StartUpSettings() { return detail::SettingsStorage(); }
inline const Settings& CurrentSettings() { return detail::SettingsStorage(); }
// Back to the values at program start (tests and fuzz targets run the
// program many times in one process).
inline void ResetSettings() {
  Settings& s = detail::SettingsStorage();
  std::destroy_at(&s);
  std::construct_at(&s);
  ++detail::SettingsGeneration();
}
// Which set of settings this is: what is made from them (a listing's
// layout) holds while the number stays.
inline unsigned SettingsGeneration() { return detail::SettingsGeneration(); }

}  // namespace arv
