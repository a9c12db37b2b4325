// The skippable frame that Zstandard and LZ4 files may begin with (pzstd
// writes one): a magic of 0x184D2A50 to 0x184D2A5F and the size of what
// it holds.
#pragma once
#include <cstdint>

#include "host/file.h"
#include "readers/probe.h"

namespace arv {

// The magic of the frame after a skippable frame at the probe's place
// (dataOffset in the file), or 0 when there is none.
inline u32 MagicAfterSkippableFrame(const Probe& p, host::File& file, std::int64_t dataOffset) {
  constexpr u32 kSkippableMagic = 0x184D2A50, kSkippableMask = 0xFFFFFFF0;
  if ((Le32(p.bytes) & kSkippableMask) != kSkippableMagic) return 0;
  u8 b[4];
  file.Seek(dataOffset + 8 + Le32(p.bytes + 4));
  return file.Read(b, 4) == 4 ? Le32(b) : 0;
}

}  // namespace arv
