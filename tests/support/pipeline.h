// In-process runs of the per-file pipeline over bytes held in memory, for
// reader and listing tests that need no file on disk.
#pragma once
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace arvtest {

// Thrown in place of the program's exit during in-process runs.
struct ProgramExit {
  int code;
};

// Reads bytes as one archive file named name (identification, the reader,
// the identification report) after applying the switches, and returns the
// Catalog with its entries. The report's output is discarded.
arv::Catalog& ReadBytes(const std::string& bytes, const std::vector<std::string>& switches = {},
                        const std::string& name = "\\TEST\\ARCHIVE.DAT");

// Runs the whole pipeline (report, listing and notes) over bytes and
// returns what it printed.
std::string ListBytes(const std::string& bytes, const std::vector<std::string>& switches = {},
                      const std::string& name = "\\TEST\\ARCHIVE.DAT");

// Applies switches to fresh global state (and sets the country up).
void FreshRun(const std::vector<std::string>& switches);

}  // namespace arvtest
