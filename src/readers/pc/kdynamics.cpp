// Knowledge Dynamics: a chain of 54-byte member headers from the start of
// the file, each followed by the member's packed data. The numbers in a
// header are eight lower-case hexadecimal digits, most significant first.
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kTime = 0, kPacked = 8, kOrig = 16, kNumberWidth = 8, kName = 34, kNameField = 20, kHeaderSize = 54;
// The header's numbers and what follows them up to the name: hexadecimal
// digits.
constexpr std::size_t kDigits = 34;

// The value of a header number, or -1 when a character is no lower-case
// hexadecimal digit: such a header is no header, and the walk cannot know
// where the next one starts.
std::int64_t HexNumber(const u8* text) {
  std::int64_t v = 0;
  for (int i = 0; i < kNumberWidth; ++i) {
    const u8 c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

// No signature: a .LIF file whose first header's numbers are hexadecimal
// digits.
bool IsKnowledgeDynamicsArchive(const Probe& p) {
  for (std::size_t i = 0; i < kDigits; ++i) {
    const u8 c = p.bytes[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return p.ext == ".LIF";
}

void ReadKnowledgeDynamics(ReaderFrame& f) {
  f.SeekTo(0);
  do {
    u8 h[kHeaderSize];
    if (!f.ReadExact(h, kHeaderSize)) break;
    const std::int64_t time = HexNumber(h + kTime), packed = HexNumber(h + kPacked), orig = HexNumber(h + kOrig);
    if (time < 0 || packed < 0 || orig < 0) {
      f.Damaged(DamageReason::kNotAHeader, f.FilePosition() - kHeaderSize);
      break;
    }
    f.AddEntry(orig, packed, static_cast<i32>(static_cast<u32>(time)), -1, atArchive,
               std::string_view(reinterpret_cast<const char*>(h + kName), kNameField));
    f.SeekBy(packed);
  } while (!f.AtEnd());
  f.SetArchiver();
}

}  // namespace arv
