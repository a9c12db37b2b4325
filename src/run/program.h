// Program start and end, the switches, option files and pick lists, and the
// directory search with its per-file driver.
#pragma once
#include <string>
#include <vector>

#include "catalog/totals.h"
#include "common/patterns.h"
#include "common/settings.h"

namespace arv {

// Fresh settings for a new run (tests and fuzz targets run the program many
// times in one process).
void ResetRun();
// The country conventions, time zone and date bounds, once every switch is
// applied.
void SetUpCountryAndDates();

// The whole run; args are the host's arguments after the program name.
// Returns the exit code (an unrecognized switch exits from inside).
int RunProgram(const std::vector<std::string>& args);

// Switches (options.cpp), applied to the settings start-up builds.
void ApplyOption(const std::string& token);
void ApplyOptionString(const std::string& line, const std::string& source);
[[noreturn]] void OptionError(const std::string& token, std::size_t position);
void ShowUsage();
std::string Banner();
// Where the switches being applied come from (an option file's name, or
// ARVCMD) for the error message, and how deep option files nest.
struct OptionContext {
  std::string source;
  int fileDepth = 0;
};
OptionContext& CurrentOptionContext();

// Option files and pick lists (optfiles.cpp).
void ReadPickList(FileSpecList& list, const std::string& fileName);
void ReadOptionFile(const std::string& fileName);
extern const char kBuiltInExtensions[];

// Search and driver (search.cpp), counting in totals.
void SearchDirectory(const std::string& dir, RunTotals& totals);
void ProcessFile(const std::string& path, RunTotals& totals);
// Closes the file the program last read (kept open for a next open of it),
// before the objects of the program's thread are torn down.
void CloseFiles();
// -mr: the members of the archive just listed (path), examined as files
// of their own, and listed where they are archives.
void LookInsideMembers(const std::string& path, Archive& archive, RunTotals& totals);
void ReportFound(const std::string& path);
void ReportDenied(const std::string& path, RunTotals& totals);

}  // namespace arv
