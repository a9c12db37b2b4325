// PackIt (Macintosh): a chain of members, each a four-byte magic, a 92-byte
// header with its CRC, the data fork, the resource fork and their CRC; the
// magic "PEnd" ends the archive. "PMag" is a member stored as it is, "PMa4"
// one Huffman-coded together with its header, which cannot be read without
// decoding; the variant letters of the first magic name the archiver. All
// values are big-endian.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kMagicSize = 4;
constexpr char kStored[] = "PMag", kCompressed[] = "PMa4", kEnd[] = "PEnd";

// Member header after the magic: the name as a length byte and 63
// characters, type, creator, Finder flags, lock, the two fork lengths, the
// creation and modification times; then the header CRC.
constexpr int kNameLength = 0, kName = 1, kNameField = 63, kDataLength = 76, kRsrcLength = 80, kModTime = 88,
              kHeaderSize = 94;
// The CRC of both forks follows them.
constexpr int kForkCrc = 2;

bool Is(const u8* magic, const char* text) { return std::memcmp(magic, text, kMagicSize) == 0; }

}  // namespace

// "PM" is how text can begin. A PackIt member's magic goes on with "a"
// and the variant letter: "g" (stored) is followed by the name's length
// byte, at most 63; a digit ("4" Huffman-coded, higher ones the later
// variants) by coded bytes.
bool IsPackItArchive(const Probe& p) {
  const u8 variant = p.bytes[3];
  return p.At(0, "PMa") && ((variant == 'g' && p.bytes[4] <= kNameField) || (variant >= '0' && variant <= '9'));
}
// The data fork of a MacBinary PackIt file: its first magic's "PM".
bool IsPackItData(const Probe& p) { return p.At(0, "PM"); }

void ReadPackIt(ReaderFrame& f) {
  f.SeekData(0);
  u8 magic[kMagicSize];
  f.ReadBlock(magic, kMagicSize);
  if (Is(magic, kCompressed)) {
    f.Mark(Status::kEncoded);
    return f.SetArchiver("PackIt II");
  }
  if (!Is(magic, kStored)) return f.SetArchiver("PackIt III");
  std::string archiver = "PackIt I";

  for (;;) {
    u8 h[kHeaderSize];
    // A header that the end of the file cuts short adds no entry.
    if (!f.ReadExact(h, kHeaderSize)) break;
    // Sizes are unsigned, so every member moves the walk forward.
    const std::int64_t size = std::int64_t{Be32(h + kDataLength)} + Be32(h + kRsrcLength);
    const std::string_view name(reinterpret_cast<const char*>(h + kName), std::min<int>(h[kNameLength], kNameField));
    f.AddEntry(size, size, MacToDos(Be32(h + kModTime)), -1, atArchive, name, HostOs::kUnknown, NameForm::kAsStored);
    if (f.IsDamaged()) break;
    f.SeekBy(size + kForkCrc);

    if (!f.ReadExact(magic, kMagicSize)) break;  // no "PEnd": the archive was cut
    if (Is(magic, kEnd)) break;
    if (Is(magic, kCompressed)) {
      // The members from here on are coded: the ones before are listed,
      // the note says the rest cannot be.
      f.Mark(Status::kEncoded);
      archiver = "PackIt II";
      break;
    }
    if (!Is(magic, kStored)) {
      f.Damaged(DamageReason::kNotAHeader, f.FilePosition() - kMagicSize);
      break;
    }
  }
  f.SetArchiver(archiver);
}

}  // namespace arv
