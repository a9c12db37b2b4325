// bzip2: "BZh", the block size digit, then bit-packed blocks. The stream
// stores no name and no time, and its original size is known only by
// decoding it: one member "<undefined>", as a GNU Zip file without a name,
// dated with the file (bzip2 gives the file the time of the original).
#include "readers/decode/tarinside.h"
#include "readers/frame.h"

namespace arv {

void ReadBzip2(ReaderFrame& f) {
  if (ListTarInside(f, Codec::kBzip2)) return;
  f.AddCompressedFile(0, -1);
  f.SetArchiver();
}

}  // namespace arv
