// StuffIt: a 22-byte archive header with the entry count, then entries back
// to back, each a 112-byte header and the packed forks. Every header in the
// chain is an entry, whatever it describes. Each header is read through a
// 111-byte window that starts 11 bytes before it, so that the first window
// starts at archive offset 11 and the step from one window to the next is
// the packed size and one byte. All values are big-endian.
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kEntryCount = 4;    // archive header
constexpr int kFirstWindow = 11;  // the last 11 bytes of the archive header
constexpr int kWindow = 111, kLead = 11;
// Entry header offsets. The forks follow the 112-byte header, the
// resource fork first; a fork's method byte is 0 where it is stored as it
// is and not encrypted.
constexpr int kHeader = 112, kDataMethod = 1;
constexpr u8 kMethodNone = 0;
constexpr int kNameLength = 2, kName = 3, kTime = 80, kRsrcLength = 84, kDataLength = 88, kRsrcPacked = 92,
              kDataPacked = 96;
// The name may run on over the fields after it, up to the window's end.
constexpr u8 kMaxNameLength = 81;
// The modification time in a MacBinary header.
constexpr int kMacBinaryTime = 95;

// Adds the entry whose header the window holds, the window read from at;
// returns its packed size.
std::int64_t AddStuffItEntry(ReaderFrame& f, const u8* window, std::int64_t at) {
  const u8* h = window + kLead;
  // -mr reaches the data fork where it is stored.
  if (h[kDataMethod] == kMethodNone && Be32(h + kDataLength) == Be32(h + kDataPacked))
    f.MemberBytes(at + kLead + kHeader + Be32(h + kRsrcPacked), Be32(h + kDataPacked), MemberCodec::kStored);
  else f.MemberUnreached(Unreached::kMethod);
  const u8 n = h[kNameLength] < kMaxNameLength ? h[kNameLength] : kMaxNameLength;
  std::string name(reinterpret_cast<const char*>(h + kName), n);
  SanitizeName(name);
  const std::int64_t packed = std::int64_t{Be32(h + kRsrcPacked)} + std::int64_t{Be32(h + kDataPacked)};
  f.AddEntry(std::int64_t{Be32(h + kRsrcLength)} + std::int64_t{Be32(h + kDataLength)}, packed, MacToDos(Be32(h + kTime)), -1,
             atNone, name, HostOs::kUnknown, NameForm::kAsStored);
  return packed;
}

}  // namespace

bool IsStuffItArchive(const Probe& p) { return p.At(0, "SIT!"); }

void ReadStuffIt(ReaderFrame& f) {
  Archive& archive = f.archive;
  if (archive.dataOffset != 0) {
    f.SeekTo(kMacBinaryTime);
    archive.archiveTime = MacToDos(f.ReadLongBE());
  }
  f.SeekData(kEntryCount);
  const u16 count = f.ReadWordBE();
  f.SeekData(kFirstWindow);
  for (u16 i = 0; i < count && !f.AtEnd(); ++i) {
    u8 w[kWindow];
    // A header that the end of the file cuts off is no entry: the count
    // promised more than the file holds.
    const std::int64_t at = f.FilePosition();
    if (!f.ReadExact(w, kWindow)) break;
    f.SeekBy(AddStuffItEntry(f, w, at) + 1);
  }
  f.SetArchiver();
}

}  // namespace arv
