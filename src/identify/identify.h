// Identification by content, dispatch to the directory readers, and the
// identification line of each examined file.
#pragma once
#include <string>
#include <vector>

#include "catalog/archive.h"
#include "catalog/totals.h"
#include "host/file.h"

namespace arv {

// Opens the file and sets the archive's formatId and dataOffset (and its
// damage for files under 32 bytes). False when the file may not be read
// (the user lacks permission): nothing is identified, and the run goes on.
bool Identify(host::File& file, Archive& archive, const std::string& fileName);
// Opens the file and runs the reader of its format into the archive.
void ReadArchive(host::File& file, Archive& archive, const std::string& fileName);
// The same for a file read ahead: false (nothing read) for a format whose
// reader is done on the program's own thread.
bool ReadArchiveAhead(host::File& file, Archive& archive, const std::string& fileName);
// The remarks and identification line of an examined file, counted in
// totals (or its JSON object).
void ReportIdentification(const Archive& archive, RunTotals& totals, const std::string& fileName);
// The same where the members that pass the filter are counted already
// (their entries streamed, not kept).
void ReportIdentification(const Archive& archive, RunTotals& totals, const std::string& fileName, u32 passing);
// The directory and the name an inner archive's heading shows: the disk
// file's, then the members it lies in.
void InsideNames(const InsideChain& chain, std::string& dir, std::string& name);
// Every FormatId identification can give (for the format table's tests).
std::vector<FormatId> IdentificationOutcomes();

}  // namespace arv
