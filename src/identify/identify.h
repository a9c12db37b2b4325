// Identification by content, dispatch to the directory readers, and the
// identification line of each examined file.
#pragma once
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace arv {

// Sets formatId and dataOffset (and damaged for files under 32 bytes).
// False when the file may not be read (the user lacks permission): nothing
// is identified, and the run goes on.
bool Identify(Catalog& cat, const std::string& fileName);
// Opens the file, runs the reader of its format, prints the report.
void ReadArchive(Catalog& cat, const std::string& fileName);
// The same without the report, for a file read ahead: false (nothing
// read) for a format whose reader is done on the program's own thread.
bool ReadArchiveAhead(Catalog& cat, const std::string& fileName);
void ReportIdentification(Catalog& cat, const std::string& fileName);
// Every FormatId identification can give (for the format table's tests).
std::vector<FormatId> IdentificationOutcomes();

}  // namespace arv
