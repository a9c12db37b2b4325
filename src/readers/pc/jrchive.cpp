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

}  // namespace

bool IsJrchiveArchive(const Probe& p) { return p.At(0, "JRchive"); }

void ReadJrchive(ReaderFrame& f) {
  f.SeekData(kVersion);
  char version = static_cast<char>(f.ReadByte());
  f.SeekData(kFirstMember);
  // Each member takes at least 9 bytes (its sizes and the byte after its
  // data) and the stored size is unsigned: the walk moves forward.
  while (!f.AtEnd()) {
    i32 time = f.ReadLong();
    std::int64_t size = f.ReadLong();
    // The name line is kept as far as a member name holds and read on to its
    // LF, so that the data is found where it follows the line. A line that
    // reaches the end of the file has no data after it: the archive was
    // truncated there.
    std::string name;
    bool ended = false;
    while (!f.AtEnd()) {
      u8 b = f.ReadByte();
      if (b == kLf) {
        ended = true;
        break;
      }
      if (name.size() < kMaxMemberName) name += static_cast<char>(b);
    }
    if (!ended) {
      f.Damaged(DamageReason::kTruncated);
      break;
    }
    if (name == kVolumeCatalog) f.Mark(Status::kMultiVolume);
    f.AddEntry(0, size, UnixToDos(ApplyZone(time)), -1, atNone, name, HostOs::kUnknown, NameForm::kAsStored);
    f.SeekBy(size + 1);
  }
  f.SetArchiver(std::string("JRchive v") + version);
}

}  // namespace arv
