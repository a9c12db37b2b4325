// In-process runs of the per-file pipeline over bytes held in memory, for
// reader and listing tests that need no file on disk.
#pragma once
#include <string>
#include <tuple>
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

// The global Catalog after the switches, with entries (name, size, time,
// attributes) added straight into it, as a reader of a 100000-byte file
// would add them.
arv::Catalog& CatalogWith(const std::vector<std::string>& switches,
                          const std::vector<std::tuple<std::string, arv::i32, arv::i32, arv::u16>>& entries);
// The names of the Catalog's entries in slot order, each followed by a blank.
std::string EntryNames(const arv::Catalog& c);

}  // namespace arvtest
