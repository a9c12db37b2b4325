// -mr: the members of an archive that are examined as files of their own
// once it is listed, and the chain of containers an inner archive is
// shown under.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/types.h"
#include "host/file.h"

namespace arv {

// How a member's bytes are stored where they lie: as they are, or in a
// stream one of the built-in decoders reads (raw deflate is a ZIP
// member's method 8; raw LZMA and LZMA2, with the coder's properties, a
// 7z folder, which may hold other files before the member's; BinHex, the
// data fork of the BinHex block whose text starts at the offset).
enum class MemberCodec : u8 { kStored, kDeflate, kGzip, kBzip2, kXz, kZstd, kLzip, kCompress, kLzma, kLzma2, kBinHex };

// Why a member is not examined.
enum class Unreached : u8 {
  kNo,           // it is examined
  kMethod,       // packed by a method ARV does not decode
  kEncrypted,    // encrypted
  kOtherVolume,  // its data lies partly in another piece of a set
  kNotRead,      // the format's member data is not read
  kNotBuiltIn,   // its decoder is not built in
  kSameAsHolder,   // byte for byte a file it lies in (a ZIP that holds itself)
  kTooDeep,      // more containers around it than are opened
  kBudget,       // the decoding budget of the file is spent
  kUndecodable,  // its stream does not decode
  kTooLarge,     // no room to keep its decoded bytes (a full disk)
  kBroken,       // a disk image's file whose chain of clusters, blocks or sectors breaks off
};
const char* UnreachedText(Unreached why);

struct InnerMember {
  std::int64_t offset = 0;    // of its bytes in the archive file
  std::int64_t size = 0;      // of its bytes there (packed)
  // Where its bytes are pieces of the archive file (a file of a disk
  // image), those pieces in order, summing to size; else empty.
  std::vector<host::FilePiece> pieces;
  std::int64_t origSize = 0;  // decoded, where the archive says it (else 0)
  i32 time = 0;               // DOS date/time, the inner file's own
  MemberCodec codec = MemberCodec::kStored;
  // A member that lies inside a stream: the decoder's properties, what the
  // stream decodes to, and how many decoded bytes come before the
  // member's own (origSize of them).
  std::string props;
  std::int64_t streamSize = 0, skip = 0;
  Unreached why = Unreached::kNo;
  std::string name;  // the member's full name as listed ("\"-separated)
};

// The disk file and the members an inner archive lies in, outermost
// first; the last is the inner archive itself.
struct InsideChain {
  std::string diskFile;              // its DOS path
  std::vector<std::string> members;  // full member names, "\"-separated
};

}  // namespace arv
