// SQ: a squeezed file. After the signature and the checksum of the
// original bytes comes the name the file had before it was squeezed; the
// original size is not stored.
#include <string>

#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kName = 4;  // zero-terminated, from the start of the file

}  // namespace

bool IsSqFile(const Probe& p) { return p.At(0, "\x76\xFF"); }

void ReadSq(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekTo(kName);
  const std::string name = f.ReadZString();
  f.AddEntry(0, f.FileSize(), archive.ArchiveTime(), -1, atNone, name);
  f.SetArchiver();
}

}  // namespace arv
