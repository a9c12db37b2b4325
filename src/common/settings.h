// The program-wide run settings outside the Catalog: switches that the
// search, the date texts and the run summary read.
#pragma once
#include <string>

#include "common/types.h"

namespace arv {

struct CountryRecord {
  u16 dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char decimalSep = '.';
  char dateSep = '-';
  char timeSep = ':';
  bool clock24 = false;
};

struct RunSettings {
  char returnMode = 'i';
  bool configMissing = false;
  bool bellAtEnd = false;
  bool matchArchiveNames = false;
  bool verboseSearch = false;
  bool recurse = false;
  bool showTimer = false;
  bool listArchives = true;
  u32 filesExamined = 0;
  u32 archivesFound = 0;  // files identified as archives, for the progress line
  std::string homeDir;
  std::string optionSource;
  std::string dateFromText, dateToText;
  std::string sizeFromText, sizeToText;
  i16 zoneSetting = -24;
  i16 dateFormatSetting = -1;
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
  int optionFileDepth = 0;  // nesting of option files being read
  bool deniedSeen = false;
  bool jsonLines = false;  // -mj: JSON lines in place of the listing and the report  // a file or directory could not be read for lack of permission
  // -mz: a compressed file that holds a tar archive lists the tar's members.
  bool listTarInside = false;
};

// The one instance (inline: the listing asks for it for every cell).
inline RunSettings& Run() {
  static RunSettings s;
  return s;
}
// Back to the values at program start (tests and fuzz targets run many
// times in one process).
void ResetRunSettings();

}  // namespace arv
