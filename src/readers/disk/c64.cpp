// Commodore 64 disk and tape images. D64 (the 1541's 35 tracks, or 40),
// D71 (the 1571's two sides) and D81 (the 1581) are known by their exact
// sizes, each perhaps followed by an error byte per sector, and by a
// header sector that reads as one; T64 tape images by their signature.
//
// A disk's directory is a chain of sectors from track 18 sector 1 (D81:
// track 40 sector 3), each linking to the next and holding eight 32-byte
// entries: the file type, the name (16 PETSCII bytes padded with shifted
// spaces) and the size in blocks of 254 data bytes. The type stands in the
// place of the extension ("GAME.PRG"). A T64 image has a directory of
// 32-byte entries after its 64-byte header, each with the start and end
// addresses of the program, whose difference is its size, and where its
// data lies.
#include <array>
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::int64_t kSector = 256;

enum class Kind { kD64, kD71, kD81 };

struct Layout {
  Kind kind;
  int tracks;
  const char* text;
};

const Layout kLayouts[] = {
    {Kind::kD64, 35, "C64 D64 Disk Image"},
    {Kind::kD64, 40, "C64 D64 Disk Image"},
    {Kind::kD71, 70, "C64 D71 Disk Image"},
    {Kind::kD81, 80, "C64 D81 Disk Image"},
};

// The 1541 writes more sectors on the longer outer tracks; the 1571's
// second side repeats the first; the 1581 has 40 on every track.
int SectorsPerTrack(const Layout& l, int track) {
  if (l.kind == Kind::kD81) return 40;
  const int t = l.kind == Kind::kD71 && track > 35 ? track - 35 : track;
  return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
}

// The sector's number counted from track 1 sector 0.
int SectorIndex(const Layout& l, int track, int sector) {
  int n = 0;
  for (int t = 1; t < track; ++t) n += SectorsPerTrack(l, t);
  return n + sector;
}

int Sectors(const Layout& l) { return SectorIndex(l, l.tracks + 1, 0); }

// The layout of an image of this size, with or without its error bytes.
const Layout* LayoutOf(std::int64_t size) {
  // Every file that no other rule took comes here: the sizes are counted
  // once.
  static const auto sectors = [] {
    std::array<std::int64_t, std::size(kLayouts)> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = Sectors(kLayouts[i]);
    return n;
  }();
  for (std::size_t i = 0; i < sectors.size(); ++i)
    if (size == sectors[i] * kSector || size == sectors[i] * (kSector + 1)) return &kLayouts[i];
  return nullptr;
}

// Where the header (with the disk name and id) and the directory are.
constexpr int kHeaderTrack = 18, kDirSector = 1, kD81HeaderTrack = 40, kD81DirSector = 3;
// Header fields: the link to the directory, the DOS version ('A' on the
// 1541 and 1571, 'D' on the 1581), the name and id.
constexpr int kLinkTrack = 0, kLinkSector = 1, kDosVersion = 2;
constexpr u8 kVersion1541 = 'A', kVersion1581 = 'D';
constexpr int kDiskName = 0x90, kDiskId = 0xA2, kD81DiskName = 0x04, kD81DiskId = 0x16, kNameSize = 16, kIdSize = 2;
// The block availability map: a free count and a bitmap per track, in
// the header sector (1541 side) or the sector after it (1581).
constexpr int kBamEntries = 0x04, kBamEntrySize = 4, kBamTracks = 35;
constexpr int kD81BamEntries = 0x10, kD81BamEntrySize = 6, kD81BamTracks = 40;

// Directory entry fields, from the entry's start (its first two bytes are
// the sector's link in the first entry).
constexpr int kEntrySize = 32, kEntriesPerSector = 8;
constexpr int kFileType = 2, kFileTrack = 3, kFileSector = 4, kFileName = 5, kBlocks = 30;
constexpr u8 kTypeMask = 0x07, kLocked = 0x40;
constexpr std::int64_t kBlockData = 254;
constexpr u8 kShiftedSpace = 0xA0;
const char* const kTypeNames[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM", "???", "???"};

// T64 images.
constexpr std::string_view kT64Signatures[] = {"C64 tape image file", "C64S tape image file", "C64S tape file"};
constexpr std::int64_t kT64HeaderSize = 64, kT64EntrySize = 32;
constexpr int kT64MaxEntries = 0x22, kT64TapeName = 0x28, kT64TapeNameSize = 24;
constexpr int kT64EntryType = 0, kT64FileType = 1, kT64Start = 2, kT64End = 4, kT64Offset = 8, kT64Name = 16;
constexpr u8 kT64Free = 0, kT64Closed = 0x80;

bool IsT64(const u8* head, std::size_t got) {
  for (std::string_view s : kT64Signatures)
    if (got >= s.size() && std::memcmp(head, s.data(), s.size()) == 0) return true;
  return false;
}

// PETSCII as ASCII. Letters, shifted or not, are capitals: the C64 starts
// in its upper-case set, where unshifted letters show as capitals, and
// shifted letters are the capitals of its other set. Digits and the
// punctuation ASCII shares stay, the up arrow is "^", a shifted space a
// blank; graphics, colour and cursor codes, the pound sign and the left
// arrow are "_".
char Ascii(u8 c) {
  if (c >= 0x61 && c <= 0x7A) return static_cast<char>(c - 0x20);
  if (c >= 0xC1 && c <= 0xDA) return static_cast<char>(c - 0x80);
  if ((c >= 0x20 && c <= 0x5B) || c == 0x5D || c == 0x5E) return static_cast<char>(c);
  if (c == kShiftedSpace) return ' ';
  return '_';
}

// A name field up to its padding. A "/" (no directory on these disks)
// stands as "_".
std::string Name(const u8* p, int n, bool member) {
  std::string s;
  for (int i = 0; i < n && p[i] != kShiftedSpace; ++i) s += member && p[i] == '/' ? '_' : Ascii(p[i]);
  return s;
}

// A tape name is padded with blanks or shifted spaces (or NULs).
std::string TapeName(const u8* p, int n, bool member) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == kShiftedSpace || p[n - 1] == 0)) --n;
  std::string s;
  for (int i = 0; i < n; ++i) s += member && p[i] == '/' ? '_' : Ascii(p[i]);
  return s;
}

// Whether each of the first tracks' free counts is the number of free
// sectors its bitmap shows.
bool BamAgrees(const u8* bam, int first, int entrySize, int tracks) {
  for (int t = 0; t < tracks; ++t) {
    const u8* e = bam + first + t * entrySize;
    int bits = 0;
    for (int i = 1; i < entrySize; ++i) bits += std::popcount(static_cast<unsigned>(e[i]));
    if (e[0] != bits) return false;
  }
  return true;
}

// A header sector that a drive wrote: its link to the directory track, and
// the DOS version or a map of free blocks that adds up.
bool PlausibleHeader(const Layout& l, const u8* header, const u8* d81Bam) {
  if (l.kind == Kind::kD81)
    return header[kLinkTrack] == kD81HeaderTrack &&
           (header[kDosVersion] == kVersion1581 || BamAgrees(d81Bam, kD81BamEntries, kD81BamEntrySize, kD81BamTracks));
  return header[kLinkTrack] == kHeaderTrack &&
         (header[kDosVersion] == kVersion1541 || BamAgrees(header, kBamEntries, kBamEntrySize, kBamTracks));
}

int HeaderTrack(const Layout& l) { return l.kind == Kind::kD81 ? kD81HeaderTrack : kHeaderTrack; }

// -mr: the data bytes of the file whose chain starts at (track, sector):
// each sector's 254 after its link, and of the last (a link to track 0)
// those up to the index its second byte gives. A chain that leaves the
// disk or comes to a sector a file walked before holds (its own or
// another's) leaves the file unreached; taken keeps those sectors, for
// every file of the disk.
void FileBytes(ReaderFrame& f, const Layout& l, int track, int sector, std::vector<bool>& taken) {
  if (taken.empty()) taken.resize(static_cast<std::size_t>(Sectors(l)));
  std::vector<host::FilePiece> pieces;
  while (true) {
    if (track < 1 || track > l.tracks || sector >= SectorsPerTrack(l, track)) break;
    const int index = SectorIndex(l, track, sector);
    if (taken[static_cast<std::size_t>(index)]) break;
    taken[static_cast<std::size_t>(index)] = true;
    u8 link[2];
    f.SeekTo(index * kSector);
    f.ReadBlock(link, sizeof link);
    if (link[0] == 0) {
      if (link[1] >= 1) pieces.push_back({index * kSector + 2, std::int64_t{link[1]} - 1});
      return f.MemberPieces(std::move(pieces));
    }
    pieces.push_back({index * kSector + 2, kBlockData});
    track = link[0];
    sector = link[1];
  }
  f.MemberUnreached(Unreached::kBroken);
}

void ReadT64(ReaderFrame& f, const u8* head) {
  if (f.ViewComments())
    for (char c : TapeName(head + kT64TapeName, kT64TapeNameSize, false)) f.AddComment(static_cast<u8>(c));
  const std::int64_t fit = (f.FileSize() - kT64HeaderSize) / kT64EntrySize;
  const std::int64_t count = std::min<std::int64_t>(Le16(head + kT64MaxEntries), fit);
  std::vector<std::array<u8, kT64EntrySize>> slots(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  f.SeekTo(kT64HeaderSize);
  for (auto& e : slots) f.ReadBlock(e.data(), e.size());
  // Where each program's data ends: at the next program's data, or at the
  // end of the file.
  std::vector<std::int64_t> starts;
  for (const auto& e : slots)
    if (e[kT64EntryType] != kT64Free) starts.push_back(Le32(e.data() + kT64Offset));
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const u8* e = slots[i].data();
    const std::int64_t at = kT64HeaderSize + static_cast<std::int64_t>(i) * kT64EntrySize;
    if (e[kT64EntryType] == kT64Free) continue;
    const u16 start = Le16(e + kT64Start), end = Le16(e + kT64End);
    if (end < start) {
      f.Damaged(DamageReason::kOutOfRange, at + kT64End);
      continue;
    }
    // Converters wrote end addresses past the program (one end for every
    // program, $C3C6); the data the image holds says its size then.
    std::int64_t size = end - start;
    const std::int64_t offset = Le32(e + kT64Offset);
    if (offset < f.FileSize()) {
      const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
      const std::int64_t held = std::min(next == starts.end() ? f.FileSize() : *next, f.FileSize()) - offset;
      size = std::min(size, held);
    }
    // Tape programs carry no disk file type; converters that give one
    // mark it closed, as a disk directory does.
    const u8 type = e[kT64FileType];
    const char* ext = (type & kT64Closed) && (type & kTypeMask) <= 4 ? kTypeNames[type & kTypeMask] : "PRG";
    // The program's bytes as the tape keeps them, without a load address.
    f.MemberBytes(offset, size, MemberCodec::kStored);
    f.AddEntry(size, size, -1, -1, 0, TapeName(e + kT64Name, kNameSize, true) + "." + ext);
  }
  // Slots the header counts that the file does not hold.
  if (Le16(head + kT64MaxEntries) > fit) f.Damaged(DamageReason::kTruncated, kT64HeaderSize + fit * kT64EntrySize);
  f.SetArchiver("C64 T64 Tape Image");
}

}  // namespace

bool IsC64Image(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0) return false;
  if (IsT64(p.bytes, p.got)) return p.fileSize >= kT64HeaderSize;
  const Layout* l = LayoutOf(p.fileSize);
  if (!l) return false;
  u8 header[kSector] = {}, bam[kSector] = {};
  file.Seek(SectorIndex(*l, HeaderTrack(*l), 0) * kSector);
  if (file.Read(header, sizeof header) != sizeof header) return false;
  file.Read(bam, sizeof bam);  // the 1581's map follows its header
  return PlausibleHeader(*l, header, bam);
}

void ReadC64(ReaderFrame& f) {
  u8 head[kT64HeaderSize] = {};
  f.SeekTo(0);
  const std::size_t got = f.ReadBlock(head, sizeof head);
  if (IsT64(head, got)) {
    ReadT64(f, head);
    return;
  }
  const Layout* found = LayoutOf(f.FileSize());
  if (!found) {
    f.Damaged(DamageReason::kNotAHeader, 0);
    f.SetArchiver();
    return;
  }
  const Layout& l = *found;
  const bool d81 = l.kind == Kind::kD81;
  u8 header[kSector];
  f.SeekTo(SectorIndex(l, HeaderTrack(l), 0) * kSector);
  f.ReadBlock(header, sizeof header);
  if (f.ViewComments()) {
    const std::string text = Name(header + (d81 ? kD81DiskName : kDiskName), kNameSize, false) + "," +
                             Name(header + (d81 ? kD81DiskId : kDiskId), kIdSize, false);
    for (char c : text) f.AddComment(static_cast<u8>(c));
  }

  // The chain ends at a link to track 0; every sector is visited once.
  std::vector<bool> visited(static_cast<std::size_t>(Sectors(l)));
  std::vector<bool> taken;  // -mr: the sectors of the files walked
  int track = HeaderTrack(l), sector = d81 ? kD81DirSector : kDirSector;
  std::int64_t link = -1;  // where the link to this sector stands
  while (track != 0) {
    if (track > l.tracks || sector >= SectorsPerTrack(l, track)) {
      f.Damaged(DamageReason::kOutOfRange, link);
      break;
    }
    const int index = SectorIndex(l, track, sector);
    if (visited[static_cast<std::size_t>(index)]) {
      f.Damaged(DamageReason::kLoop, link);
      break;
    }
    visited[static_cast<std::size_t>(index)] = true;
    u8 s[kSector];
    f.SeekTo(index * kSector);
    if (!f.ReadExact(s, sizeof s)) break;
    for (int i = 0; i < kEntriesPerSector; ++i) {
      const u8* e = s + i * kEntrySize;
      // Type 0: a scratched file or an unused entry. A file that was never
      // closed (the "*" of a directory listing) is still listed.
      if (e[kFileType] == 0) continue;
      const std::int64_t size = std::int64_t{Le16(e + kBlocks)} * kBlockData;
      const u16 attr = (e[kFileType] & kLocked) ? atReadOnly : 0;
      if (f.LooksInside() && size > 0) FileBytes(f, l, e[kFileTrack], e[kFileSector], taken);
      f.AddEntry(size, size, -1, -1, attr,
                 Name(e + kFileName, kNameSize, true) + "." + kTypeNames[e[kFileType] & kTypeMask]);
    }
    link = index * kSector;
    track = s[kLinkTrack];
    sector = s[kLinkSector];
  }
  f.SetArchiver(l.text);
}

}  // namespace arv
