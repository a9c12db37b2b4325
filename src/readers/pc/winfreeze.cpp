// Windows Freeze: after the two signature bytes, a chain of headers, each
// followed by its name and the member's packed data. Headers of two kinds
// open and close directories, so the member names are built from the
// directories open at each member.
#include <string>
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Header, 18 bytes; the name follows, then the packed data.
constexpr int kFirstHeader = 2;  // after "FR"
constexpr int kHdTime = 0, kHdOrig = 6, kHdPacked = 10, kHdKind = 14, kHdNameLen = 16;
constexpr std::size_t kHeaderSize = 18;
constexpr u8 kKindFile = 1, kKindDirStart = 2, kKindDirEnd = 3;

// The open directories: the length of the path before each was entered.
// Directories nested deeper than the stack holds are counted but add
// nothing to the path, so that their ends still match and the members in
// them are listed under the deepest directory kept; an end with no
// directory open is ignored.
class DirStack {
 public:
  void Enter(const std::string& name) {
    if (depth_ == kLevels) {
      ++beyond_;
      return;
    }
    lengths_[depth_++] = path_.size();
    AppendCut(path_, name + "\\", kMaxMemberName);
  }
  void Leave() {
    if (beyond_ != 0) --beyond_;
    else if (depth_ != 0) path_.resize(lengths_[--depth_]);
  }
  const std::string& Path() const { return path_; }

 private:
  static constexpr int kLevels = 65;
  std::string path_;
  std::size_t lengths_[kLevels] = {};
  int depth_ = 0;
  u32 beyond_ = 0;
};

}  // namespace

// "FR" also begins text ("FREE", "FROM"): the first header follows it,
// and its kind byte (file, start or end of a directory) is a control code
// that no text holds.
bool IsWindowsFreezeArchive(const Probe& p) {
  const u8 kind = p.bytes[kFirstHeader + kHdKind];
  return p.At(0, "FR") && kind >= kKindFile && kind <= kKindDirEnd;
}

void ReadWindowsFreeze(ReaderFrame& f) {
  DirStack dirs;
  f.SeekData(2);
  do {
    const std::int64_t at = f.FilePosition();
    u8 h[kHeaderSize];
    if (f.ReadBlock(h, kHeaderSize) == kHeaderSize) {
      // The format has no end marker: a header of zeros is where the
      // members end (padding, or a file cut inside its allocation).
      if (IsZeros(h, kHeaderSize)) {
        f.EndAtZeros(at);
        break;
      }
      char raw[256] = {};
      f.ReadBlock(raw, h[kHdNameLen]);
      const std::string name = MemberName(std::string_view(raw, h[kHdNameLen]));
      const std::int64_t packed = Le32(h + kHdPacked);
      switch (h[kHdKind]) {
        case kKindFile: {
          std::string full = dirs.Path();
          AppendCut(full, name, kMaxMemberName);
          f.AddEntry(Le32(h + kHdOrig), packed, Le32(h + kHdTime), -1, atArchive, full);
          break;
        }
        case kKindDirStart: dirs.Enter(name); break;
        case kKindDirEnd: dirs.Leave(); break;
        default: break;
      }
      // Every header moves the walk on by at least its own 18 bytes.
      const std::int64_t next = f.FilePosition() + packed;
      if (next <= f.FileSize()) f.SeekTo(next);
      else f.Damaged(DamageReason::kOutOfRange);
    }
  } while (!f.AtEnd() && !f.IsDamaged());
  f.SetArchiver();
}

}  // namespace arv
