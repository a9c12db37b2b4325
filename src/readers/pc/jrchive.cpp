// JRchive: a 14-byte archive header with the version character at offset
// 7, then per member a Unix time, the stored size and a name line ended by
// LF, followed by the member's data and one byte more. Only the stored size
// is known.
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kVersion = 7, kFirstMember = 14;
constexpr u8 kLf = 10;
// The member that marks a set of volumes.
constexpr const char* kVolumeCatalog = "JRchive.cat";
// A name line longer than this is no name line: the bytes are no member.
constexpr std::size_t kMaxLine = 65536;

}  // namespace

bool IsJrchiveArchive(const Probe& p) { return p.At(0, "JRchive"); }

void ReadJrchive(ReaderFrame& f) {
  f.SeekData(kVersion);
  char version = static_cast<char>(f.ReadByte());
  f.SeekData(kFirstMember);
  // Each member takes at least 9 bytes (its sizes and the byte after its
  // data) and the stored size is unsigned: the walk moves forward.
  while (!f.AtEnd()) {
    const std::int64_t at = f.FilePosition();
    u8 h[9];
    f.ReadBlock(h, sizeof h);
    // The format has no end marker: a time, size and name of zeros are
    // where the members end (padding, or a file cut inside its allocation).
    if (IsZeros(h, sizeof h)) {
      f.EndAtZeros(at);
      break;
    }
    const i32 time = static_cast<i32>(Le32(h));
    const std::int64_t size = Le32(h + 4);
    // The name line is kept as far as a member name holds and read on to its
    // LF, so that the data is found where it follows the line. A line that
    // reaches the end of the file has no data after it: the archive was
    // truncated there.
    std::string name;
    bool ended = h[8] == kLf;
    if (!ended) name += static_cast<char>(h[8]);
    for (std::size_t n = 1; !ended && !f.AtEnd() && n < kMaxLine; ++n) {
      u8 b = f.ReadByte();
      if (b == kLf) {
        ended = true;
        break;
      }
      if (name.size() < kMaxMemberName) name += static_cast<char>(b);
    }
    if (!ended) {
      f.Damaged(f.AtEnd() ? DamageReason::kTruncated : DamageReason::kNotAHeader, at);
      break;
    }
    if (name == kVolumeCatalog) f.Mark(Status::kMultiVolume);
    f.AddEntry(0, size, UnixToDos(ApplyZone(time)), -1, atNone, name, HostOs::kUnknown, NameForm::kAsStored);
    f.SeekBy(size + 1);
  }
  f.SetArchiver(std::string("JRchive v") + version);
}

}  // namespace arv
