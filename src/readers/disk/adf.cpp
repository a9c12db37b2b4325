// Amiga disk images (ADF): the 880 KB double-density and 1.76 MB
// high-density floppies of the Amiga's file system, in all its variants
// (DOS0 to DOS7: the old and fast file systems, international names,
// directory caches, long names). Blocks of 512 bytes, values big-endian.
// The boot block names the variant; the root block stands in the middle
// of the disk. The root and every directory keep a hash table of 72
// slots, each the head of a chain of entry blocks (files, directories,
// links); the walk lists each directory's members in table and chain
// order, a directory's members straight after it, as the Amiga disk
// listers show them. A file's size is in its header block; its data
// blocks are followed only for -mr. Every entry's header may carry a
// comment of up to 79 bytes, the member's comment. An image cut short (a
// transfer that stopped) is listed as far as it holds blocks.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::int64_t kBlock = 512;
constexpr std::int64_t kDoubleDensity = 1760, kHighDensity = 3520;
constexpr int kHashSize = 72;
// The boot block: "DOS" and the variant's flags.
constexpr u8 kMaxFlags = 7;
constexpr u8 kFastFileSystem = 0x01, kInternational = 0x02, kDirCache = 0x04;

// Header block fields: from the start of the block ...
constexpr int kType = 0, kHighSeq = 8, kHashTableSize = 12, kChecksum = 20, kHashTable = 24;
// ... and, in every kind of header, from its end.
constexpr int kProtection = kBlock - 192, kByteSize = kBlock - 188, kComment = kBlock - 184, kDays = kBlock - 92,
              kMinutes = kBlock - 88, kTicks = kBlock - 84, kName = kBlock - 80, kRealEntry = kBlock - 44,
              kHashChain = kBlock - 16, kExtension = kBlock - 8, kSecondaryType = kBlock - 4;
constexpr std::size_t kMaxNameLength = 30, kMaxCommentLength = 79;
constexpr u32 kHeaderType = 2;
constexpr i32 kRoot = 1, kUserDir = 2, kSoftLink = 3, kDirLink = 4, kFile = -3, kFileLink = -4;
// A file's data blocks: listed in its header's table (the same place as a
// directory's hash table), last slot first, and in extension blocks after
// it. The old file system's data blocks carry a header (the file's header
// block among it) before their 488 bytes; the fast one's are all data.
constexpr u32 kListType = 16, kDataType = 8;
constexpr int kDataHeaderKey = 4, kOfsDataHeader = 24;
constexpr std::int64_t kOfsData = kBlock - kOfsDataHeader;

// The walk's depth bound: deeper directories are listed, not entered.
constexpr int kMaxDepth = 256;

// Protection bits: read, write, execute and delete are allowed where
// their bit is clear; archive, pure, script and hold are set to mean so.
constexpr u32 kNoExecute = 0x02, kNoWrite = 0x04, kNoRead = 0x08, kArchived = 0x10;

// Dates: days since 1 January 1978, minutes since midnight, ticks of
// 1/50 second.
constexpr i64 kDaysFrom1970To1978 = 2922;
constexpr u32 kMinutesPerDay = 1440, kTicksPerMinute = 3000, kTicksPerSecond = 50;

// The disk's blocks, from the image's size: a whole image, or a cut one
// of the density its size allows.
std::int64_t BlocksOf(std::int64_t size) { return size <= kDoubleDensity * kBlock ? kDoubleDensity : kHighDensity; }
bool WholeImage(std::int64_t size) { return size == kDoubleDensity * kBlock || size == kHighDensity * kBlock; }

// Header blocks sum to 0 over all their longs.
bool ChecksumHolds(const u8* b) {
  u32 sum = 0;
  for (int i = 0; i < kBlock; i += 4) sum += Be32(b + i);
  return sum == 0;
}

i32 AmigaTime(const u8* b) {
  const u32 days = Be32(b + kDays), minutes = Be32(b + kMinutes), ticks = Be32(b + kTicks);
  if (minutes >= kMinutesPerDay || ticks >= kTicksPerMinute) return -1;
  const i64 t = (kDaysFrom1970To1978 + days) * 86400 + i64{minutes} * 60 + ticks / kTicksPerSecond;
  return UnixToDos(ApplyZone(t));
}

// The Amiga's archive bit is shown as the archive attribute (on the Amiga
// it says the file has been backed up, the reverse of the DOS bit, but it
// is the letter Amiga listers show); a file that may not be written is
// read-only; read and execute permissions give the Unix-style letters.
u16 ProtectionAttributes(u32 p) {
  u16 attr = 0;
  if (p & kArchived) attr |= atArchive;
  if (p & kNoWrite) attr |= atReadOnly;
  if (!(p & kNoRead)) attr |= atReadable;
  if (!(p & kNoExecute)) attr |= atExecutable;
  return attr;
}

std::string VariantText(u8 flags) {
  std::string s = flags & kFastFileSystem ? "Amiga ADF FFS" : "Amiga ADF OFS";
  if (flags >= 6) s += " LongNames";
  else if (flags & kDirCache) s += " DirCache";
  else if (flags & kInternational) s += " Intl";
  return s;
}

class AdfWalk {
 public:
  AdfWalk(ReaderFrame& f, std::int64_t blocks, bool ffs)
      : f_(f), blocks_(blocks), ffs_(ffs), seen_(static_cast<std::size_t>(blocks)) {
    seen_[static_cast<std::size_t>(blocks / 2)] = true;  // the root
  }

  // Reads block n, named by the pointer at `from` in the file: a block
  // outside the disk, or beyond the end of a cut image, is damage.
  bool Read(u32 n, u8* b, std::int64_t from) {
    if (n < 2 || n >= blocks_) {
      f_.Damaged(DamageReason::kOutOfRange, from);
      return false;
    }
    f_.SeekData(std::int64_t{n} * kBlock);
    return f_.ReadExact(b, kBlock);
  }

  // The members of the directory whose header is dir (block n), then
  // those of each subdirectory after it.
  void Directory(const u8* dir, u32 n, const std::string& path, int depth) {
    for (int slot = 0; slot < kHashSize; ++slot) {
      std::int64_t from = std::int64_t{n} * kBlock + kHashTable + 4 * slot;
      u32 next = Be32(dir + kHashTable + 4 * slot);
      // A chain that breaks ends there; the other chains are still read.
      while (next != 0) {
        u8 b[kBlock];
        if (!Read(next, b, from)) break;
        // Every entry block is reached once: a chain that comes back to a
        // block has looped (or crossed another).
        if (seen_[next]) {
          f_.Damaged(DamageReason::kLoop, from);
          break;
        }
        seen_[next] = true;
        const std::int64_t at = std::int64_t{next} * kBlock;
        if (!Entry(b, next, path, depth)) break;
        from = at + kHashChain;
        next = Be32(b + kHashChain);
      }
    }
  }

 private:
  // One entry of a directory; false where its block is no entry.
  bool Entry(const u8* b, u32 n, const std::string& path, int depth) {
    const std::int64_t at = std::int64_t{n} * kBlock;
    const i32 kind = static_cast<i32>(Be32(b + kSecondaryType));
    if (Be32(b + kType) != kHeaderType ||
        (kind != kUserDir && kind != kFile && kind != kSoftLink && kind != kDirLink && kind != kFileLink)) {
      f_.Damaged(DamageReason::kNotAHeader, at);
      return false;
    }
    if (!ChecksumHolds(b)) f_.Damaged(DamageReason::kCheckFailed, at + kChecksum);
    const std::size_t length = std::min<std::size_t>(b[kName], kMaxNameLength);
    const std::string name = path + std::string(reinterpret_cast<const char*>(b + kName + 1), length);
    const i32 time = AmigaTime(b);
    u16 attr = ProtectionAttributes(Be32(b + kProtection));
    f_.SetMemberComment(std::string_view(reinterpret_cast<const char*>(b + kComment + 1),
                                         std::min<std::size_t>(b[kComment], kMaxCommentLength)));
    if (kind == kUserDir || kind == kDirLink) {
      f_.AddEntry(0, 0, time, -1, attr | atDirectory, name + "\\", HostOs::kAmiga);
      // A link to a directory is listed; its members are where the
      // directory itself stands.
      if (kind == kDirLink) return true;
      if (depth + 1 > kMaxDepth) {
        f_.Damaged(DamageReason::kTooDeep, at);
        return true;
      }
      Directory(b, n, name + "\\", depth + 1);
      return true;
    }
    std::int64_t size = 0;
    if (kind == kFile) {
      size = Be32(b + kByteSize);
      if (f_.LooksInside()) FileBytes(b, n, size);
    }
    // A hard link to a file has the size of the file it names (whose
    // bytes -mr examines where that file is listed).
    if (kind == kFileLink) {
      u8 real[kBlock];
      if (Read(Be32(b + kRealEntry), real, at + kRealEntry) && Be32(real + kType) == kHeaderType &&
          static_cast<i32>(Be32(real + kSecondaryType)) == kFile)
        size = Be32(real + kByteSize);
    }
    f_.AddEntry(size, size, time, -1, attr, name, HostOs::kAmiga);
    return true;
  }

  // -mr: the data blocks of the file whose header is b (block n), as many
  // as its size takes, through the extension blocks. A block outside the
  // disk or the image, an extension or old-style data block that is none,
  // a table that ends early, or a block a file walked before took (its
  // own or another's) leaves the file unreached, without damage (the
  // listing reads no data block). Every file's walk together takes each
  // block of the disk once at most.
  void FileBytes(const u8* b, u32 n, std::int64_t size) {
    const std::int64_t per = ffs_ ? kBlock : kOfsData;
    std::int64_t left = size;
    if (size == 0 || (size + per - 1) / per > blocks_) return f_.MemberUnreached(Unreached::kBroken);
    if (taken_.empty()) taken_.resize(static_cast<std::size_t>(blocks_));
    auto take = [this](u32 block) {
      if (block < 2 || block >= blocks_ || taken_[block]) return false;
      taken_[block] = true;
      return true;
    };
    std::vector<host::FilePiece> pieces;
    u8 list[kBlock];
    std::memcpy(list, b, kBlock);
    while (true) {
      const u32 count = std::min<u32>(Be32(list + kHighSeq), kHashSize);
      if (count == 0) break;
      for (u32 i = 0; i < count && left > 0; ++i) {
        const u32 data = Be32(list + kHashTable + 4 * (kHashSize - 1 - i));
        const std::int64_t at = std::int64_t{data} * kBlock;
        if (!take(data) || at + kBlock > f_.FileSize()) return f_.MemberUnreached(Unreached::kBroken);
        const std::int64_t length = std::min(left, per);
        if (ffs_) {
          pieces.push_back({at, length});
        } else {
          u8 h[kOfsDataHeader];
          f_.SeekTo(at);
          f_.ReadBlock(h, sizeof h);
          if (Be32(h + kType) != kDataType || Be32(h + kDataHeaderKey) != n)
            return f_.MemberUnreached(Unreached::kBroken);
          pieces.push_back({at + kOfsDataHeader, length});
        }
        left -= length;
      }
      if (left == 0) return f_.MemberPieces(std::move(pieces));
      const u32 next = Be32(list + kExtension);
      if (!take(next)) break;
      f_.SeekTo(std::int64_t{next} * kBlock);
      if (f_.ReadBlock(list, kBlock) != kBlock || Be32(list + kType) != kListType) break;
    }
    f_.MemberUnreached(Unreached::kBroken);
  }

  ReaderFrame& f_;
  std::int64_t blocks_;
  bool ffs_;
  std::vector<bool> seen_;
  std::vector<bool> taken_;  // -mr: the data and extension blocks of the files walked
};

}  // namespace

// "DOS" and the variant's flags (0 to 7) in the boot block, an image of a
// floppy's size, and a root block in the middle. An image cut short is
// taken where its root block is whole and sound (type, secondary type,
// hash table size and checksum), since its size says nothing.
bool IsAdfImage(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0 || !p.At(0, "DOS") || p.bytes[3] > kMaxFlags || p.fileSize > kHighDensity * kBlock) return false;
  const std::int64_t root = BlocksOf(p.fileSize) / 2 * kBlock;
  if (root + kBlock > p.fileSize) return false;
  u8 b[kBlock];
  file.Seek(root);
  if (file.Read(b, kBlock) != kBlock || Be32(b + kType) != kHeaderType ||
      static_cast<i32>(Be32(b + kSecondaryType)) != kRoot)
    return false;
  return WholeImage(p.fileSize) || (Be32(b + kHashTableSize) == kHashSize && ChecksumHolds(b));
}

void ReadAdf(ReaderFrame& f) {
  f.SeekData(3);
  const u8 flags = f.ReadByte();
  const std::int64_t blocks = BlocksOf(f.FileSize());
  const u32 root = static_cast<u32>(blocks / 2);
  AdfWalk walk(f, blocks, flags & kFastFileSystem);
  u8 b[kBlock];
  if (walk.Read(root, b, -1)) {
    if (!ChecksumHolds(b)) f.Damaged(DamageReason::kCheckFailed, root * kBlock + kChecksum);
    // The disk's name is the archive comment.
    if (f.ViewComments())
      for (u8 i = 0; i < std::min<std::size_t>(b[kName], kMaxNameLength); ++i) f.AddComment(b[kName + 1 + i]);
    walk.Directory(b, root, "", 0);
  }
  if (!WholeImage(f.FileSize())) f.Damaged(DamageReason::kTruncated, f.FileSize());
  f.SetArchiver(VariantText(flags));
}

}  // namespace arv
