// Program start and end, the switches, option files and pick lists, and the
// directory search with its per-file driver.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "common/patterns.h"

namespace arv {

// The objects that live for the whole run.
struct Globals {
  Globals();
  Catalog catalog;
  FileSpecList archiveSpecs;
  FileSpecList unlistableSpecs;
  // The settings files read ahead are read with: the catalog's, copied at
  // the first directory searched (the switches are all applied by then).
  std::shared_ptr<const Catalog> readAheadSettings;
};
Globals& G();
// A fresh set of global objects and run settings (tests and fuzz targets
// run the program many times in one process).
void ResetGlobals();

// Program start's values of the Catalog that the switches may change.
void SetStartValues(Catalog& cat);
// The country conventions, time zone and date bounds, once every switch is
// applied.
void SetUpCountryAndDates();

// The whole run; args are the host's arguments after the program name.
// Returns the exit code (an unrecognized switch exits from inside).
int RunProgram(const std::vector<std::string>& args);

// Switches (options.cpp).
void ApplyOption(const std::string& token);
void ApplyOptionString(const std::string& line, const std::string& source);
[[noreturn]] void OptionError(const std::string& token, std::size_t position);
void ShowUsage();
std::string Banner();

// Option files and pick lists (optfiles.cpp).
void ReadPickList(FileSpecList& list, const std::string& fileName);
void ReadOptionFile(const std::string& fileName);
extern const char kBuiltInExtensions[];

// Search and driver (search.cpp).
void SearchDirectory(const std::string& dir);
void ProcessFile(const std::string& path);
void ReportFound(const std::string& path);
void ReportDenied(const std::string& path);

}  // namespace arv
