// Hamarsoft HAP: a 15-byte archive header, then per member a fixed 40-byte
// header and the member's packed data, to the end of the file. The format
// keeps no check value and no host system the listing uses.
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kArchiveHeader = 15;
// Member header.
constexpr int kPacked = 4, kAttr = 17, kTime = 18, kOrig = 22, kName = 26, kNameLen = 14, kHeaderSize = 40;

}  // namespace

bool IsHapArchive(const Probe& p) { return p.At(0, "\x91\x33HF"); }

void ReadHap(ReaderFrame& f) {
  f.SeekData(kArchiveHeader);
  // Every header is 40 bytes and the packed size unsigned: the walk moves
  // forward to the end of the file.
  while (!f.AtEnd()) {
    const std::int64_t at = f.FilePosition();
    u8 h[kHeaderSize];
    if (!f.ReadExact(h, kHeaderSize)) {
      f.SeekEnd();
      break;
    }
    // The format has no end marker: a header of zeros is where the members
    // end (padding, or a file cut inside its allocation).
    if (IsZeros(h, kHeaderSize)) {
      f.EndAtZeros(at);
      break;
    }
    // The name fills its field up to the first NUL, or all 14 bytes.
    std::string_view name(reinterpret_cast<const char*>(h + kName), kNameLen);
    std::int64_t packed = Le32(h + kPacked);
    f.AddEntry(Le32(h + kOrig), packed, Le32(h + kTime), -1, h[kAttr], name);
    f.SeekBy(packed);
  }
  f.SetArchiver();
}

}  // namespace arv
