// Hyper: no archive header; every member is a 22-byte header, its name and
// its packed data, to the end of the file. The archiver name tells the
// highest version any member header carries.
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Member header; bytes 0..2 are the signature identification tests.
constexpr int kVersion = 3, kPacked = 4, kOrig = 8, kTime = 12, kAttr = 20, kNameLength = 21, kHeaderSize = 22;

}  // namespace

// "\x1A" and "ST" (Hyper's stored members) or "HP" (packed ones).
bool IsHyperArchive(const Probe& p) { return p.At(0, "\x1AST") || p.At(0, "\x1AHP"); }

void ReadHyper(ReaderFrame& f) {
  f.SeekData(0);
  u8 highest = 0;
  // Every member takes at least its 22 header bytes and the packed size is
  // unsigned: the walk moves forward to the end of the file.
  while (!f.AtEnd()) {
    const std::int64_t headerPos = f.FilePosition();
    u8 h[kHeaderSize];
    std::size_t got = f.ReadBlock(h, kHeaderSize);
    char name[255];
    std::size_t nameGot = f.ReadBlock(name, h[kNameLength]);
    // A header or name cut short by the end of the file holds no member:
    // the archive was truncated.
    if (got < kHeaderSize || nameGot < h[kNameLength]) {
      f.Damaged(DamageReason::kTruncated, headerPos);
      break;
    }
    // The format has no end marker: a header of zeros is where the members
    // end (padding, or a file cut inside its allocation).
    if (IsZeros(h, kHeaderSize)) {
      f.EndAtZeros(headerPos);
      break;
    }
    if (h[kVersion] > highest) highest = h[kVersion];
    std::int64_t packed = Le32(h + kPacked);
    f.AddEntry(Le32(h + kOrig), packed, Le32(h + kTime), -1, h[kAttr],
               std::string_view(name, h[kNameLength]), HostOs::kUnknown, NameForm::kAsStored);
    f.SeekBy(packed);
  }
  f.SetArchiver("Hyper " + VersionText(highest));
}

}  // namespace arv
