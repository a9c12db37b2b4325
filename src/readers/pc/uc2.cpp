// UC2: the directory of an UltraCompressor archive is itself compressed, so
// it is not read; the archive is reported as one that cannot be listed.
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

bool IsUc2Archive(const Probe& p) { return p.At(0, "UC2"); }

void ReadUc2(ReaderFrame& f) {
  f.Mark(Status::kEncoded);
  f.SetArchiver();
}

}  // namespace arv
