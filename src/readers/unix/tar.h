// The tests of a tar header, for the tar reader, identification and -mz
// (which lists the tar inside a compressed file).
#pragma once
#include "common/types.h"

namespace arv {

// An octal number field of 13 bytes: digits and blanks, or a NUL after at
// least two of them.
bool IsOctalField(const u8* field);
// The value of an octal field of up to 12 bytes.
u32 OctalValue(const u8* field);
// A 512-byte block whose numeric fields are octal text (and that is no
// cpio header, which passes that test too).
bool IsTarHeader(const u8* header);
// A header block that today's archivers write and the octal test refuses:
// numbers in base-256 (sizes, times and ids that octal text cannot hold)
// or a GNU volume label with empty numeric fields. Its checksum must hold.
bool IsModernTarHeader(const u8* header);

}  // namespace arv
