// The tests of a cpio header, for the cpio reader, the tar reader (cpio's
// text headers pass tar's octal test), identification and -mz.
#pragma once
#include <cstddef>

#include "common/types.h"

namespace arv {

// A header of the odc, newc or crc form: its magic and nothing but the
// digits of its fields.
bool IsCpioTextHeader(const u8* header);
// The n bytes begin a cpio archive: a text header, or the binary form's
// magic word (in either byte order) backed by a name that ends with its
// NUL where the header's name size says.
bool IsCpioStart(const u8* h, std::size_t n);

}  // namespace arv
