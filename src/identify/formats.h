// The table of FormatId values: the one vocabulary of identification,
// dispatch, the identification report and the listing.
#pragma once
#include "common/types.h"

namespace arv {

class ReaderFrame;

// FormatId families (the high byte).
constexpr u16 kFamilyPc = 0x00;
constexpr u16 kFamilyNotArchive = 0x04;
constexpr u16 kFamilyMac = 0x0A;
inline u16 FamilyOf(u16 formatId) { return formatId >> 8; }

enum class Handling {
  kNothing,     // not identified, executables, text with ESC "["
  kReader,      // a directory reader (or the text and compress handlers)
  kSingleFile,  // one compressed file: one "<undefined>" entry
  kEncoded,     // cannot be listed at all
  kLater,       // a format whose reader is not built yet: named, not read
};

using ReaderFn = void (*)(ReaderFrame&);

struct FormatInfo {
  u16 id;
  Handling handling;
  const char* archiver;  // archiver text where the format fixes it
  u16 resultCode;
  ReaderFn read;
};

// The row of a FormatId, or nullptr for values the table does not hold.
const FormatInfo* LookupFormat(u16 formatId);

}  // namespace arv
