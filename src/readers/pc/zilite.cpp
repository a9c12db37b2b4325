// Zi-Lite: after the five signature bytes, a chain of 39-byte member
// headers, each followed by the member's packed data, to the end of the
// file. Values are little-endian.
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kFirstHeader = 5;
constexpr int kName = 7, kNameField = 13, kTime = 20, kOrig = 24, kPacked = 28, kCrc = 32, kHeaderSize = 39;

}  // namespace

bool IsZiLiteArchive(const Probe& p) { return p.At(0, "\x01ZPK\x01"); }

void ReadZiLite(ReaderFrame& f) {
  f.SeekData(kFirstHeader);
  do {
    const std::int64_t at = f.FilePosition();
    u8 h[kHeaderSize];
    f.ReadBlock(h, kHeaderSize);
    // A header that ends the file has no member after it. Sizes are
    // unsigned, so the walk only goes forward; a rejected entry does not
    // end it.
    if (f.AtEnd()) break;
    // The format has no end marker: a header of zeros is where the members
    // end (padding, or a file cut inside its allocation).
    if (IsZeros(h, kHeaderSize)) {
      f.EndAtZeros(at);
      break;
    }
    const std::int64_t packed = Le32(h + kPacked);
    f.AddEntry(Le32(h + kOrig), packed, Le32(h + kTime), Le16(h + kCrc), atArchive,
               std::string_view(reinterpret_cast<const char*>(h + kName), kNameField));
    f.SeekBy(packed);
  } while (!f.AtEnd());
  f.SetArchiver();
}

}  // namespace arv
