// JSON lines (-mj): one object per examined file, one per listed member and
// a last one for the run, each on a line of its own (LF), in UTF-8, for
// scripts and databases.
#pragma once
#include <string>

#include "catalog/archive.h"

namespace arv {

// The file object of an examined file (in place of its identification
// line), with the run's result code as it stands after the file.
void JsonFile(const Archive& archive, u16 resultCode, const std::string& dosPath);
// The member objects of the listing, filtered and ordered as it is.
void JsonMembers(Archive& archive, const std::string& dosPath);
// A message of the run (a file that could not be opened, none found).
void JsonMessage(const std::string& kind, const std::string& dosPath, const std::string& text);
// The same about a member of an archive (-mr).
void JsonInsideMessage(const std::string& kind, const InsideChain& chain, const std::string& text);
// The same for a host path that names nothing found (an argument).
void JsonHostMessage(const std::string& kind, const std::string& hostPath, const std::string& text);
// The last object: the run's counters.
void JsonSummary(u32 examined, u32 found, u32 matched, u16 resultCode);

// A JSON string of text: code-page text through the code page, UTF-8 text
// as it is; control characters (C0, DEL and C1) and bytes that are no UTF-8
// as \u escapes of their code-page characters.
std::string JsonString(const std::string& text, bool utf8);

}  // namespace arv
