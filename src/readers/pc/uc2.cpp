// UC2: the directory of an UltraCompressor archive is itself compressed, so
// it is not read; the archive is reported as one that cannot be listed.
#include "readers/frame.h"

namespace arv {

void ReadUc2(ReaderFrame& f) {
  f.Mark(Status::kEncoded);
  f.SetArchiver();
}

}  // namespace arv
