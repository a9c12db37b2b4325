// HA: a member count after the two signature bytes, then one header before
// each member's data. Times are Unix seconds and check values CRC-32; an
// optional block of machine information names the host and, for DOS, holds
// the attribute byte.
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kCount = 2;  // the member count, after "HA"
constexpr int kFirstHeader = 4;
// Member header; the path and the name follow it, each NUL-terminated.
constexpr int kPacked = 1, kOrig = 5, kCrc = 9, kTime = 13, kPathStart = 17, kFixedSize = 18;

constexpr u8 kMachineDos = 1, kMachineUnix = 2;

// No header field tells the release of the archiver that wrote an archive
// (its releases were all 0.9x), so the name carries the major version 0.
constexpr int kVersion = 0;

}  // namespace

// "HA" alone is a weak signature that text can begin with. An HA member
// header ends its path and name with NUL bytes, which text never holds:
// without a NUL in the bytes read, the file is no HA archive, so a README
// beginning "HAVE YOU READ" stays text.
bool IsHaArchive(const Probe& p) {
  return p.At(0, "HA") && p.got > kCount && std::memchr(p.bytes + kCount, 0, p.got - kCount) != nullptr;
}

void ReadHa(ReaderFrame& f) {
  f.SeekData(kCount);
  u16 count = f.ReadWord();
  f.SeekData(kFirstHeader);
  f.Mark(Status::kCrc32);

  // Each header is at least 18 bytes and the packed size is unsigned, so
  // the walk always moves forward; the count bounds it as well.
  for (; count != 0 && !f.AtEnd(); --count) {
    u8 h[kFixedSize];
    if (!f.ReadExact(h, kFixedSize)) {
      // A counted header cut short by the end of the file: the archive was
      // truncated. The header is not added, and the walk ends at the end.
      continue;
    }

    // The path and the name are joined as stored: the path ends with the
    // separator byte 0xFF, which MemberName turns into "\".
    std::string rest = f.ReadZString();
    std::string text;
    if (h[kPathStart] == 0) {
      text = rest;  // no path: the string read is the name
    } else {
      text += static_cast<char>(h[kPathStart]);
      if (rest.back() == 0) rest.pop_back();
      text += rest;
      // The name is read to its NUL whatever its length, so that the
      // machine information is found; the text keeps what a member name holds.
      for (;;) {
        u8 b = f.ReadByte();
        if (text.size() < kMaxMemberName) text += static_cast<char>(b);
        if (b == 0 || f.AtEnd()) break;
      }
    }

    u8 n = f.ReadByte();
    u8 machine = 0;
    u16 attr = 0;
    if (n != 0) {
      machine = f.ReadByte();
      --n;
      if (machine == kMachineDos) {
        // The attribute byte is taken only from inside the machine
        // information: a block that holds the type byte alone has none.
        if (n != 0) {
          attr = f.ReadByte();
          --n;
        }
      } else if (machine != kMachineUnix) {
        machine = 0;
      }
      f.SeekBy(n);  // the rest of the block (for Unix, all of it after the type)
    }

    std::int64_t packed = Le32(h + kPacked);
    HostOs host = machine == kMachineDos ? HostOs::kDos : machine == kMachineUnix ? HostOs::kUnix : HostOs::kUnknown;
    f.AddEntry(Le32(h + kOrig), packed, UnixToDos(ApplyZone(static_cast<i32>(Le32(h + kTime)))), Le32(h + kCrc),
               attr, text, host);
    f.SeekBy(packed);
  }
  f.SetArchiver("HA v" + std::to_string(kVersion));
}

}  // namespace arv
