// CAB: a cabinet header, the folder records (each a run of CFDATA blocks
// compressed together), then at coffFiles the file records, each naming
// its folder and its offset in the folder's uncompressed data. Sizes of
// files are known only uncompressed; a folder's packed size (the sum of its
// CFDATA blocks) is split over its files in proportion to their sizes.
#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"
#include "readers/pc/foldershare.h"

namespace arv {

namespace {

// CFHEADER.
constexpr int kCabinetSize = 8, kFilesOffset = 16, kFolderCount = 26, kFileCount = 28, kFlags = 30;
constexpr int kReserved1 = 4;  // always 0
constexpr int kHeaderBlock = 36;
constexpr u16 kFlagPrevCabinet = 0x0001, kFlagNextCabinet = 0x0002, kFlagReservePresent = 0x0004;
// CFFOLDER: where its first CFDATA block lies, how many there are, and
// how they are compressed (the low four bits; 0 is none).
constexpr int kFolderStart = 0, kFolderBlocks = 4, kFolderCompression = 6, kFolderBlock = 8;
constexpr u16 kCompressionMask = 0x000F, kCompressionNone = 0;
// CFFILE.
constexpr int kFileSize = 0, kFileFolderOffset = 4, kFileFolder = 8, kFileDate = 10, kFileTime = 12, kFileAttribs = 14;
constexpr int kFileBlock = 16;
// CFDATA: checksum, compressed bytes, uncompressed bytes.
constexpr int kDataPacked = 4, kDataBlock = 8;

// File records of members that span cabinets name their folder by these.
constexpr u16 kContinuedFromPrev = 0xFFFD, kContinuedToNext = 0xFFFE, kContinuedPrevAndNext = 0xFFFF;
// The attribute bits that are DOS attributes; 0x80 says the name is UTF-8.
constexpr u16 kDosAttributes = 0x27, kNameIsUtf8 = 0x80;

// Names are at most 256 bytes; a longer run without its NUL is no name.
constexpr std::size_t kMaxCabName = 256;

struct Folder {
  std::int64_t start = 0;
  u16 blocks = 0;
  std::int64_t packed = 0;  // the sum of its CFDATA blocks' compressed bytes
  std::int64_t orig = 0;    // the sum of its files' sizes
  BlockShares shares;
  bool stored = false;
  // -mr, a folder without compression: where the data of each block lies
  // in the file, and where each begins in the folder's bytes.
  std::vector<host::FilePiece> pieces;
  std::vector<std::int64_t> starts;
};

// The pieces of the file that hold size bytes from at on in a stored
// folder's bytes, at most `allowance` of them (taken from it); none where
// the folder does not hold them all or the allowance is spent.
std::vector<host::FilePiece> PiecesOf(const Folder& fo, std::int64_t at, std::int64_t size, std::int64_t& allowance) {
  std::vector<host::FilePiece> pieces;
  if (fo.starts.empty() || at < 0 || size <= 0) return pieces;
  const std::int64_t end = fo.starts.back() + fo.pieces.back().length;
  if (at > end || size > end - at) return pieces;
  // The last block that starts at or before at.
  auto first = std::upper_bound(fo.starts.begin(), fo.starts.end(), at) - 1;
  std::size_t i = static_cast<std::size_t>(first - fo.starts.begin());
  for (; size > 0 && i < fo.pieces.size(); ++i) {
    if (--allowance < 0) return {};
    const std::int64_t skip = at - fo.starts[i];
    const std::int64_t n = std::min(size, fo.pieces[i].length - skip);
    pieces.push_back({fo.pieces[i].offset + skip, n});
    at += n;
    size -= n;
  }
  return pieces;
}

// Reads a NUL-terminated name; false when none ends within the limit.
bool ReadName(ReaderFrame& f, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i <= kMaxCabName; ++i) {
    u8 b = f.ReadByte();
    if (b == 0) return true;
    name += static_cast<char>(b);
  }
  return false;
}

// The folder a file record names, or -1 for one the cabinet does not have.
// A file continued from the previous cabinet lies in the first folder, one
// continued in the next in the last.
int FolderOf(u16 index, std::size_t folders) {
  if (folders == 0) return -1;
  if (index == kContinuedFromPrev || index == kContinuedPrevAndNext) return 0;
  if (index == kContinuedToNext) return static_cast<int>(folders - 1);
  return index < folders ? index : -1;
}

}  // namespace

// "MSCF", a zero reserved word, and a file list that starts after the
// fixed header.
bool IsCabArchive(const Probe& p, host::File&, std::int64_t&) {
  return p.At(0, "MSCF") && Le32(p.bytes + kReserved1) == 0 && Le32(p.bytes + kFilesOffset) >= kHeaderBlock;
}

void ReadCab(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  u8 h[kHeaderBlock];
  f.ReadBlock(h, kHeaderBlock);
  const u16 flags = Le16(h + kFlags);
  const std::int64_t filesAt = Le32(h + kFilesOffset);
  const u16 fileCount = Le16(h + kFileCount);
  if (flags & (kFlagPrevCabinet | kFlagNextCabinet)) f.Mark(Status::kMultiVolume);
  if (Le32(h + kCabinetSize) > static_cast<u32>(f.FileSize() - archive.dataOffset))
    f.Damaged(DamageReason::kTruncated, archive.dataOffset);

  u8 folderReserve = 0, dataReserve = 0;
  if (flags & kFlagReservePresent) {
    u16 headerReserve = f.ReadWord();
    folderReserve = f.ReadByte();
    dataReserve = f.ReadByte();
    f.SeekBy(headerReserve);
  }
  // The names of the previous and the next cabinet and of their disks.
  std::string skipped;
  const int linkNames = (flags & kFlagPrevCabinet ? 2 : 0) + (flags & kFlagNextCabinet ? 2 : 0);
  for (int i = 0; i < linkNames; ++i)
    if (!ReadName(f, skipped)) f.Damaged(DamageReason::kTruncated);

  std::vector<Folder> folders(Le16(h + kFolderCount));
  for (Folder& fo : folders) {
    u8 r[kFolderBlock];
    f.ReadBlock(r, kFolderBlock);
    fo.start = Le32(r + kFolderStart);
    fo.blocks = Le16(r + kFolderBlocks);
    fo.stored = (Le16(r + kFolderCompression) & kCompressionMask) == kCompressionNone;
    f.SeekBy(folderReserve);
  }

  // The packed size of each folder from its CFDATA headers. In a sound
  // cabinet the blocks of all folders together fit the file, eight bytes
  // each at least; a directory that claims more is walked no further.
  std::int64_t budget = f.FileSize() / kDataBlock + 1;
  // The pieces kept for -mr: in a sound cabinet each block boundary splits
  // one file, so its files take no more pieces than there are blocks and
  // files; a directory whose files overlap gets no more.
  std::int64_t allowance = fileCount;
  for (Folder& fo : folders) {
    const bool keep = fo.stored && f.LooksInside();
    std::int64_t folderBytes = 0;
    f.SeekData(fo.start);
    for (u16 i = 0; i < fo.blocks; ++i) {
      if (f.AtEnd() || --budget < 0) {
        f.Damaged(f.AtEnd() ? DamageReason::kTruncated : DamageReason::kOutOfRange);
        break;
      }
      u8 d[kDataBlock];
      f.ReadBlock(d, kDataBlock);
      u16 packed = Le16(d + kDataPacked);
      fo.packed += packed;
      f.SeekBy(dataReserve);
      if (keep && packed > 0) {
        fo.pieces.push_back({f.FilePosition(), packed});
        fo.starts.push_back(folderBytes);
        folderBytes += packed;
        ++allowance;
      }
      f.SeekBy(packed);
    }
  }

  // First pass over the file records: the original bytes of each folder.
  f.SeekData(filesAt);
  std::string name;
  for (u16 i = 0; i < fileCount; ++i) {
    u8 r[kFileBlock];
    f.ReadBlock(r, kFileBlock);
    if (!ReadName(f, name)) break;
    int fo = FolderOf(Le16(r + kFileFolder), folders.size());
    if (fo >= 0) folders[static_cast<std::size_t>(fo)].orig += Le32(r + kFileSize);
  }

  for (Folder& fo : folders) fo.shares = BlockShares(fo.packed, fo.orig);
  f.SeekData(filesAt);
  for (u16 i = 0; i < fileCount; ++i) {
    u8 r[kFileBlock];
    f.ReadBlock(r, kFileBlock);
    if (!ReadName(f, name)) {
      f.Damaged(DamageReason::kTruncated);
      break;
    }
    const u16 index = Le16(r + kFileFolder);
    const int fo = FolderOf(index, folders.size());
    if (fo < 0) {
      f.Damaged(DamageReason::kOutOfRange, f.FilePosition() - kFileBlock);
      break;
    }
    Folder& folder = folders[static_cast<std::size_t>(fo)];
    const std::int64_t size = Le32(r + kFileSize);
    const std::int64_t packed = folder.shares.Next(size);

    if (index >= kContinuedFromPrev) f.MemberUnreached(Unreached::kOtherVolume);
    else if (!folder.stored) f.MemberUnreached(Unreached::kMethod);
    else if (f.LooksInside()) f.MemberPieces(PiecesOf(folder, Le32(r + kFileFolderOffset), size, allowance));

    const u16 attribs = Le16(r + kFileAttribs);
    u16 attr = attribs & kDosAttributes;
    if (index >= kContinuedFromPrev) attr |= atContinued;
    // A name whose attribute has 0x80 is UTF-8; the others are in the code
    // page of the system that made the cabinet.
    const i32 time = static_cast<i32>((static_cast<u32>(Le16(r + kFileDate)) << 16) | Le16(r + kFileTime));
    f.AddEntry(size, packed, time, -1, attr, name, HostOs::kDos, NameForm::kMemberName,
               (attribs & kNameIsUtf8) ? NameCharset::kUtf8 : NameCharset::kCodePage);
  }
  f.SetArchiver();
}

}  // namespace arv
