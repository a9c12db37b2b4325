// In-process runs of the per-file pipeline over bytes held in memory, for
// reader and listing tests that need no file on disk.
#pragma once
#include <string>
#include <tuple>
#include <vector>

#include "catalog/archive.h"
#include "catalog/totals.h"

namespace arvtest {

// Reads bytes as one archive file named name (identification, the reader,
// the identification report) after applying the switches, and returns the
// Archive with its entries. The report's output is discarded.
arv::Archive& ReadBytes(const std::string& bytes, const std::vector<std::string>& switches = {},
                        const std::string& name = "\\TEST\\ARCHIVE.DAT");

// Runs the whole pipeline (report, listing and notes) over bytes and
// returns what it printed.
std::string ListBytes(const std::string& bytes, const std::vector<std::string>& switches = {},
                      const std::string& name = "\\TEST\\ARCHIVE.DAT");
// The run's counters after the last ListBytes.
const arv::RunTotals& LastTotals();

// Applies switches to fresh settings (and sets the country up).
void FreshRun(const std::vector<std::string>& switches);

// An Archive after the switches, with entries (name, size, time,
// attributes) added straight into it, as a reader of a 100000-byte file
// would add them.
arv::Archive& ArchiveWith(const std::vector<std::string>& switches,
                          const std::vector<std::tuple<std::string, arv::i32, arv::i32, arv::u16>>& entries);
// The names of the Archive's entries in slot order, each followed by a blank.
std::string EntryNames(const arv::Archive& a);

}  // namespace arvtest
