// Queasy: the file's first word tells where the directory starts. The
// directory names the directory its members came from and lists them in
// entries of 27 bytes; it is found from the start of the file, whatever
// stub may stand in front.
#include <string>
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// The directory header starts 3 bytes after the offset in the first word.
constexpr u16 kHeaderSkip = 3;
// Entry, 27 bytes; the last 2 are not used.
constexpr int kEnName = 0, kEnNameSize = 13, kEnPacked = 13, kEnOrig = 17, kEnTime = 21;
constexpr std::size_t kEntrySize = 27;

}  // namespace

// Queasy archives carry no signature: a file named .QEZ whose first word
// (the header's length) points to a zero byte within the first block.
bool IsQueasyArchive(const Probe& p) {
  const u16 skip = p.Word(0);
  return p.ext == ".QEZ" && skip < Probe::kBytes - kHeaderSkip && p.bytes[skip + 2] == 0;
}

void ReadQueasy(ReaderFrame& f) {
  f.SeekTo(0);
  const u16 w = f.ReadWord();
  f.SeekTo(static_cast<u16>(w + kHeaderSkip));
  const u16 version = f.ReadWord();
  const u16 count = f.ReadWord();
  f.ReadByte();
  f.ReadWord();
  const std::string dir = MemberName(f.ReadZString());

  for (u16 i = 0; i < count; ++i) {
    u8 e[kEntrySize];
    // A directory cut short by the end of the file ends the list: the
    // zeros past the end are no members.
    if (!f.ReadExact(e, kEntrySize)) {
      break;
    }
    std::string name = dir;
    AppendCut(name, MemberName(std::string_view(reinterpret_cast<const char*>(e + kEnName), kEnNameSize)), kMaxMemberName);
    f.AddEntry(Le32(e + kEnOrig), Le32(e + kEnPacked), Le32(e + kEnTime), -1,
               atArchive, name);
  }
  f.SetArchiver("Queasy v" + IntText(version));
}

}  // namespace arv
