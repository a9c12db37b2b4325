// The format table: one row for every FormatId, the one vocabulary of
// identification, dispatch, the identification report and the listing.
// Adding a format is one reader source file (its reader and its test), a
// row in this table (formats.cpp) and a line in the rule order
// (rules.cpp).
#pragma once
#include "catalog/ids.h"
#include "readers/frame.h"

namespace arv {

enum class Handling {
  kNothing,     // not identified, executables, text with ESC "["
  kReader,      // a directory reader (or the text and compress handlers)
  kSingleFile,  // one compressed file: one "<undefined>" entry
  kEncoded,     // cannot be listed at all
};

struct FormatInfo {
  FormatId id;
  Handling handling;
  const char* archiver;  // archiver text where the format fixes it, else null
  u16 resultCode;        // the code SetArchiver gives unless a variant passes its own
  ReaderFn read;
  // A reader whose tables may take megabytes (7z headers, ISO 9660 and
  // StuffIt 5 directories, HPACK's tables, RAR 5 headers, cabinet
  // folders): files read ahead on several threads at once are not read
  // with it.
  bool readsOnProgramThread = false;
};

// The row of a FormatId, or nullptr for values the table does not hold.
const FormatInfo* LookupFormat(FormatId id);
// What a reader needs of a row, for the frame (InnerFormatLookup).
InnerFormat InnerRow(FormatId id);

}  // namespace arv
