// Unix tar: a sequence of 512-byte blocks, a header block per member
// followed by the member's data rounded up to whole blocks. Every block that
// looks like a header is taken as one; anything else is stepped over a block
// at a time, so the walk picks up again after damage or stray data.
#include <cstdint>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"

namespace arv {

namespace {

constexpr std::int64_t kBlock = 512;

// Header block fields (octal text).
constexpr int kName = 0, kNameLen = 100, kMode = 100, kSize = 124, kMtime = 136, kChecksum = 148;

// The size field read as OctalValue reads it, but without its 32-bit wrap:
// a size of 4 GiB or more must not come out as a small number (it would
// list a wrong size and send the walk into the member's data). The header
// test leaves the field's first bytes unchecked, so every byte is checked
// here: leading blanks, octal digits, then blanks or NULs. A field that is
// no octal number comes back as -1, which AddEntry rejects.
i64 SizeField(const u8* f) {
  int i = 0;
  while (i < 12 && f[i] == ' ') ++i;
  std::int64_t v = 0;
  for (; i < 12 && f[i] != ' ' && f[i] != 0; ++i) {
    if (f[i] < '0' || f[i] > '7') return -1;
    v = v * 8 + (f[i] - '0');  // at most 11 digits: below 2^33
  }
  for (; i < 12; ++i)
    if (f[i] != ' ' && f[i] != 0) return -1;
  return v;
}

// A 12-byte time field read as OctalValue reads it, in 64 bits: eleven
// octal digits reach beyond 2106.
i64 TimeField(const u8* f) {
  int i = 0;
  while (i < 12 && f[i] == ' ') ++i;
  i64 v = 0;
  for (; i < 12 && f[i] != ' ' && f[i] != 0; ++i) v = v * 8 + (f[i] - '0');
  return v;
}

}  // namespace

void ReadTar(ReaderFrame& f) {
  Catalog& cat = f.cat;
  // Headers sit at multiples of 512 from the start of the file, whatever
  // identification found in front of them.
  f.SeekTo(0);
  do {
    u8 h[kBlock];
    std::size_t got = f.ReadBlock(h, sizeof h);
    if (h[0] == 0) {
      f.SeekEnd();  // a zero block ends the archive
    } else if (got == sizeof h && TarHeaderPlausible(h)) {
      std::string name = MemberName(std::string_view(reinterpret_cast<const char*>(h + kName), kNameLen));
      if (name.empty()) {
        f.SeekEnd();
      } else {
        const i64 size = SizeField(h + kSize);
        u32 mode = OctalValue(h + kMode);
        u16 attr = UnixModeAttributes(mode);
        if (name.back() == '\\') attr |= atDirectory;
        i32 time = UnixToDos(ApplyZone(TimeField(h + kMtime)));
        i32 crc = static_cast<i32>(OctalValue(h + kChecksum));
        // Tar keeps names as the Unix file system has them: UTF-8 today.
        f.AddEntry(size, size, time, crc, attr, name, HostOs::kUnknown, NameForm::kMemberName, ReaderFrame::Utf8Name(name));
        // Always forward: the data blocks of a size AddEntry accepted.
        if (size > 0) f.SeekBy((size + kBlock - 1) / kBlock * kBlock);
      }
    }
    // Other blocks (damaged headers, stray data) are stepped over.
  } while (!f.AtEnd() && !cat.damaged);
  f.SetArchiver();
}

}  // namespace arv
