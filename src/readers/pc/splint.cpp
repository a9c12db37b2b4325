// Splint: one compressed file with its original size and the name it had,
// kept exactly as stored; the compressed data follows the name's zero byte.
#include <string>

#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// From the start of the archive proper.
constexpr int kOrig = 3;  // the name follows the size

}  // namespace

bool IsSplintFile(const Probe& p) { return p.At(0, "\x93\xB9"); }

void ReadSplint(ReaderFrame& f) {
  f.SeekData(kOrig);
  const std::int64_t orig = f.ReadLong();
  std::string name = f.ReadZString();
  if (!name.empty() && name.back() == '\0') name.pop_back();
  const std::int64_t packed = std::int64_t{f.FileSize()} - f.FilePosition();
  f.AddEntry(orig, packed, -1, -1, atNone, name, HostOs::kUnknown, NameForm::kAsStored);
  f.SetArchiver();
}

}  // namespace arv
