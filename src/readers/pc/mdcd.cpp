// MDCD: a chain of 122-byte member headers, each with the signature
// "MDmd" and followed by the member's packed data. The name is kept as a
// path and a file name, each a length byte and its characters. Values are
// little-endian.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kSignature = 0, kVersion = 4, kOrig = 25, kPacked = 29, kAttr = 33, kTime = 35, kCrc = 39,
              kFileName = 41, kFileNameField = 13, kPath = 54, kPathField = 68, kHeaderSize = 122;
constexpr char kSignatureBytes[] = "MDmd";

// A length byte and its characters; a length beyond the field counts as
// the field's size.
std::string_view CountedField(const u8* field, int width) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), std::min<int>(field[0], width - 1));
}

}  // namespace

bool IsMdcdArchive(const Probe& p) { return p.At(0, "MDmd"); }

void ReadMdcd(ReaderFrame& f) {
  f.SeekData(0);
  u8 highest = 0;
  do {
    u8 h[kHeaderSize];
    f.ReadBlock(h, kHeaderSize);
    if (std::memcmp(h + kSignature, kSignatureBytes, 4) != 0) {
      f.Damaged(DamageReason::kNotAHeader, f.FilePosition() - kHeaderSize);
      break;
    }
    highest = std::max(highest, h[kVersion]);
    std::string name(CountedField(h + kPath, kPathField));
    name += CountedField(h + kFileName, kFileNameField);
    const std::int64_t packed = Le32(h + kPacked);
    f.AddEntry(Le32(h + kOrig), packed, Le32(h + kTime), Le16(h + kCrc), Le16(h + kAttr), name,
               HostOs::kUnknown, NameForm::kAsStored);
    f.SeekBy(packed);
  } while (!f.AtEnd() && !f.IsDamaged());
  f.SetArchiver("MDCD v" + IntText(highest / 10) + "." + IntText(highest % 10));
}

}  // namespace arv
