// Limit: after an 8-byte archive header, a sequence of tagged blocks.
// Comment blocks hold archive comment text, directory blocks set the
// directory of the file blocks after them, and file blocks carry a fixed
// header, the name and the packed data. Check values are CRC-32.
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kVersion = 5;     // low byte: major in the high nibble, minor in the low
constexpr int kFirstBlock = 8;

constexpr u16 kTagComment = 0xC033, kTagDirectory = 0xD180, kTagFile = 0xF123;
// A comment block's length counts its tag and the length word.
constexpr int kCommentHead = 4;

// File header, after the tag.
constexpr int kHost = 2, kTime = 4, kAttr = 8, kOrig = 11, kPacked = 15, kCrc = 19, kFileHeaderSize = 23;
constexpr u8 kHostDos = 0;

}  // namespace

// "LM" begins many texts ("LMAO"). A Limit archive's first block, at
// offset 8, starts with the tag of a comment, directory or file block,
// whose high bytes (0xC0, 0xD1, 0xF1) no ASCII text holds.
bool IsLimitArchive(const Probe& p) {
  const u16 tag = p.Word(kFirstBlock);
  return p.At(0, "LM") && (tag == kTagComment || tag == kTagDirectory || tag == kTagFile);
}

void ReadLimit(ReaderFrame& f) {
  f.SeekData(kVersion);
  f.SetArchiver("Limit " + VersionText(static_cast<u8>(f.ReadWord() & 0xFF)));

  f.SeekData(kFirstBlock);
  f.Mark(Status::kCrc32);
  std::string directory;
  while (!f.AtEnd() && !f.IsDamaged()) {
    const std::int64_t at = f.FilePosition();
    const u16 tag = f.ReadWord();
    if (tag == 0) {
      // The format has no end marker: zeros to the end of the file are
      // padding, and a hole is where the blocks end; the zero words of a
      // run before more blocks are stepped over as other words are, the
      // run at once.
      const std::int64_t zeros = f.ZerosAt(at, ReaderFrame::kMaxPadding + 1);
      if (zeros > ReaderFrame::kMaxPadding) {
        f.Damaged(DamageReason::kNotAHeader, at);
        break;
      }
      f.SeekTo(at);
      if (f.OnlyPaddingFollows()) break;
      f.SeekTo(at + (zeros & ~std::int64_t{1}));
      continue;
    }
    if (tag == kTagComment) {
      const u16 length = f.ReadWord();
      // A length of 0 would lead back onto this block's own tag, and the
      // reading would go round for ever.
      if (length == 0) {
        f.Damaged(DamageReason::kLoop);
        break;
      }
      const i32 n = i32{length} - kCommentHead;
      if (f.ViewComments()) {
        for (i32 k = 0; k < n; ++k) f.AddComment(f.ReadByte());
      } else if (n != 0) {
        f.SeekBy(n);
      }
    } else if (tag == kTagDirectory) {
      f.ReadWord();
      // An empty name returns to the root.
      directory = MemberName(f.ReadZString());
      if (!directory.empty()) directory += '\\';
    } else if (tag == kTagFile) {
      u8 h[kFileHeaderSize];
      if (f.ReadBlock(h, kFileHeaderSize) < kFileHeaderSize) continue;
      std::string name = MemberName(f.ReadZString());
      const u16 attr = Le16(h + kAttr);
      // A directory member keeps only its path.
      if (attr & atDirectory) name += '\\';
      const std::int64_t packed = Le32(h + kPacked);
      f.AddEntry(Le32(h + kOrig), packed, Le32(h + kTime), Le32(h + kCrc), attr,
                 directory + name, h[kHost] == kHostDos ? HostOs::kDos : HostOs::kUnknown);
      f.SeekBy(packed);
    }
    // Any other word is stepped over: the reading resynchronises on the
    // next known tag or reaches the end of the file.
  }
}

}  // namespace arv
