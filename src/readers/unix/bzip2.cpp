// bzip2: "BZh", the block size digit, then bit-packed blocks. The stream
// stores no name and no time, and its original size is known only by
// decoding it: one member "<undefined>", as a GNU Zip file without a name,
// dated with the file (bzip2 gives the file the time of the original).
#include "readers/decode/tarinside.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

// "BZh", the block size digit and the magic of the first block (or of the
// end of an empty stream).
bool IsBzip2File(const Probe& p, host::File&, std::int64_t&) {
  return p.At(0, "BZh") && p.bytes[3] >= '1' && p.bytes[3] <= '9' &&
         (p.At(4, "\x31\x41\x59\x26\x53\x59") || p.At(4, "\x17\x72\x45\x38\x50\x90"));
}

void ReadBzip2(ReaderFrame& f) {
  if (ListTarInside(f, Codec::kBzip2)) return;
  f.MemberBytes(f.archive.dataOffset, f.FileSize() - f.archive.dataOffset, MemberCodec::kBzip2);
  f.AddCompressedFile(0, -1);
  f.SetArchiver();
}

}  // namespace arv
