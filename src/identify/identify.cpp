// Identification by content: the table's signature rules on the first
// bytes (or, for an executable, on the bytes after its DOS image), the
// offsets of known self-extracting stubs, the formats that came after the
// table, the overlay of a Windows executable and a search for RAR and ACE
// archives after the image; then text. The rules and their order are in
// rules.cpp, each format's test in its reader's file.
#include "identify/identify.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "identify/rules.h"

namespace arv {

namespace {

using F = FormatId;

// The first bytes of the file as identification reads them, and the data
// fork of a MacBinary file.
struct Head {
  Head() = default;
  Head(const Head&) = delete;  // its probes point into it
  u8 bytes[Probe::kBytes];
  std::size_t got = 0;
  u8 dataFork[Probe::kBytes] = {};
  std::string ext;
  std::int64_t fileSize = 0;

  // The probes of the bytes and the fork, made once the bytes are read.
  Probe probe, fork;
  void Read() {
    probe = Probe{bytes, got, ext, fileSize};
    fork = Probe{dataFork, got > 128 ? got - 128 : 0, ext, fileSize};
  }
  const Probe& At() const { return probe; }
  // Whether a rule holds.
  bool Holds(const Rule& r) const {
    if (r.macType.empty()) return r.test(probe);
    return std::memcmp(bytes + 65, r.macType.data(), r.macType.size()) == 0 && r.test(fork);
  }
};

bool MatchLateRule(host::File& file, Archive& archive, const Head& h) {
  for (const LateRule& r : LateRules()) {
    std::int64_t offset = archive.dataOffset;
    if (r.test(h.At(), file, offset)) {
      archive.formatId = r.id;
      archive.dataOffset = offset;
      return true;
    }
  }
  return false;
}

// Windows executables. The image of a PE file ends with the last section's
// raw data, as the section table gives it; that of an NE file with the
// last of its segments (with their relocations), resources and non-resident
// names. Self-extractors append their archive there (the overlay).
constexpr std::int64_t kNewHeaderAt = 0x3C;
// PE: the file header follows the signature; the section table follows the
// optional header, whose data directories hold the certificate table.
constexpr int kPeSections = 6, kPeOptionalSize = 20, kPeOptional = 24;
constexpr int kSectionSize = 40, kSectionRawSize = 16, kSectionRawPointer = 20;
constexpr u16 kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr int kCertificateDirectory = 4;
// NE header fields, from the "NE" signature.
constexpr int kNeSegmentCount = 0x1C, kNeNonResidentSize = 0x20, kNeSegmentTable = 0x22, kNeResourceTable = 0x24,
              kNeResidentTable = 0x26, kNeNonResidentTable = 0x2C, kNeAlignShift = 0x32;
constexpr int kNeSegmentSize = 8;
constexpr u16 kNeSegmentRelocations = 0x0100;
// A shift beyond this is no alignment any linker wrote.
constexpr u16 kMaxShift = 24;

u16 WordAt(host::File& f, std::int64_t pos) {
  u8 b[2] = {};
  f.Seek(pos);
  f.Read(b, 2);
  return Le16(b);
}

std::int64_t PeImageEnd(host::File& f, std::int64_t at, const u8* nh) {
  const u16 sections = Le16(nh + kPeSections);
  const u16 optionalSize = Le16(nh + kPeOptionalSize);
  u8 opt[240] = {};
  f.Seek(at + kPeOptional);
  f.Read(opt, std::min<std::size_t>(optionalSize, sizeof opt));
  // The certificate table's file offset and size, when the header has one.
  std::int64_t certAt = 0, certSize = 0;
  const u16 magic = Le16(opt);
  if (magic == kPe32 || magic == kPe32Plus) {
    const int count = magic == kPe32 ? 92 : 108;
    const int dirs = count + 4;
    const int cert = dirs + 8 * kCertificateDirectory;
    if (Le32(opt + count) > kCertificateDirectory && cert + 8 <= optionalSize) {
      certAt = Le32(opt + cert);
      certSize = Le32(opt + cert + 4);
    }
  }
  std::int64_t end = 0;
  const std::int64_t table = at + kPeOptional + optionalSize;
  u8 buf[64 * kSectionSize];
  for (int done = 0; done < sections;) {
    const int n = std::min(64, sections - done);
    std::memset(buf, 0, sizeof buf);
    f.Seek(table + std::int64_t{done} * kSectionSize);
    f.Read(buf, static_cast<std::size_t>(n) * kSectionSize);
    for (int i = 0; i < n; ++i) {
      const u8* s = buf + i * kSectionSize;
      const std::int64_t raw = Le32(s + kSectionRawSize);
      if (raw != 0) end = std::max(end, raw + Le32(s + kSectionRawPointer));
    }
    done += n;
  }
  // A signed file keeps its certificate after the image: that is no archive.
  if (end != 0 && certAt == end) end += certSize;
  return end;
}

std::int64_t NeImageEnd(host::File& f, std::int64_t size, std::int64_t at, const u8* nh) {
  u16 shift = Le16(nh + kNeAlignShift);
  if (shift == 0) shift = 9;
  if (shift > kMaxShift) return 0;
  std::int64_t end = 0;
  if (const std::int64_t names = Le32(nh + kNeNonResidentTable); names != 0)
    end = names + Le16(nh + kNeNonResidentSize);
  const u16 segments = Le16(nh + kNeSegmentCount);
  const std::int64_t table = at + Le16(nh + kNeSegmentTable);
  for (u16 i = 0; i < segments; ++i) {
    u8 s[kNeSegmentSize] = {};
    f.Seek(table + std::int64_t{i} * kNeSegmentSize);
    if (f.Read(s, kNeSegmentSize) != kNeSegmentSize) break;
    const std::int64_t offset = std::int64_t{Le16(s)} << shift;
    if (offset == 0) continue;  // no data in the file
    std::int64_t segEnd = offset + (Le16(s + 2) == 0 ? 65536 : Le16(s + 2));
    // Relocation records follow the segment's data: a count, 8 bytes each.
    if (Le16(s + 4) & kNeSegmentRelocations) segEnd += 2 + std::int64_t{WordAt(f, segEnd)} * 8;
    end = std::max(end, segEnd);
  }
  // The resource table ends where the resident-name table begins.
  const std::int64_t resources = at + Le16(nh + kNeResourceTable);
  const std::int64_t resourcesEnd = std::min(at + Le16(nh + kNeResidentTable), size);
  if (resources + 2 <= resourcesEnd) {
    const u16 rshift = WordAt(f, resources);
    std::int64_t q = resources + 2;
    while (rshift <= kMaxShift && q + 8 <= resourcesEnd) {
      const u16 type = WordAt(f, q);
      if (type == 0) break;
      const u16 count = WordAt(f, q + 2);
      q += 8;
      for (u16 i = 0; i < count && q + 12 <= resourcesEnd; ++i, q += 12) {
        const std::int64_t offset = std::int64_t{WordAt(f, q)} << rshift;
        if (offset != 0) end = std::max(end, offset + (std::int64_t{WordAt(f, q + 2)} << rshift));
      }
    }
  }
  return end;
}

// Where the image of a Windows (PE or NE) executable ends, whether or not
// anything follows it; 0 when the file is neither or the headers give no
// end.
std::int64_t WindowsImageEnd(host::File& f, std::int64_t size) {
  u8 mz[64] = {};
  f.Seek(0);
  if (f.Read(mz, sizeof mz) != sizeof mz) return 0;
  const std::int64_t at = Le32(mz + kNewHeaderAt);
  if (at < 4 || at + kPeOptional > size) return 0;
  u8 nh[64] = {};
  f.Seek(at);
  f.Read(nh, sizeof nh);
  if (std::memcmp(nh, "PE\0\0", 4) == 0) return PeImageEnd(f, at, nh);
  if (nh[0] == 'N' && nh[1] == 'E') return NeImageEnd(f, size, at, nh);
  return 0;
}

// Where the overlay of a Windows executable starts, or 0 when the file is
// none or nothing follows the image.
std::int64_t WindowsOverlay(host::File& f, std::int64_t size) {
  const std::int64_t end = WindowsImageEnd(f, size);
  return end < size ? end : 0;
}

// The table's rules that read the first bytes only (not those that look at
// fixed places of the whole file), then the later formats' rules, on the
// bytes at offset.
bool MatchAt(host::File& file, Archive& archive, const Head& first, std::int64_t offset) {
  Head h;
  h.ext = first.ext;
  h.fileSize = first.fileSize;
  std::memset(h.bytes, 0, sizeof h.bytes);
  file.Seek(offset);
  h.got = file.Read(h.bytes, sizeof h.bytes);
  h.Read();
  const std::int64_t before = archive.dataOffset;
  archive.dataOffset = offset;
  for (const Rule& r : TableRules()) {
    if (r.dataOffset < 0 && r.macType.empty() && r.test(h.At())) {
      archive.formatId = r.id;
      return true;
    }
  }
  if (MatchLateRule(file, archive, h)) return true;
  archive.dataOffset = before;
  return false;
}

// RAR and ACE self-extractors place their archive after the module's
// image, not always where a header says: their signature is looked for
// within 256 KB after the DOS image, and taken where a main header follows
// it (the modules hold the signature bytes themselves in places).
constexpr std::int64_t kSignatureSearch = 256 * 1024;
// The ACE signature stands this far into its main header.
constexpr std::size_t kAceSignatureAt = 7;

bool FindArchiveSignature(host::File& file, Archive& archive, std::int64_t from, std::int64_t size) {
  if (from >= size) return false;
  const std::int64_t n = std::min<std::int64_t>(kSignatureSearch + 32, size - from);
  std::vector<u8> buf(static_cast<std::size_t>(n) + 32, 0);  // zeros beyond the file
  file.Seek(from);
  file.Read(buf.data(), static_cast<std::size_t>(n));
  const std::size_t last = static_cast<std::size_t>(std::min(kSignatureSearch, n));
  for (std::size_t i = 0; i < last; ++i) {
    const u8* b = buf.data() + i;
    FormatId id = F::kNone;
    std::int64_t start = from + static_cast<std::int64_t>(i);
    if (IsRar4MarkerAndMain(b)) {
      id = F::kRar4;
    } else if (IsRar5SignatureAndMain(b)) {
      id = F::kRar5;
    } else if (i >= kAceSignatureAt && IsAceSignatureAfterMain(b)) {
      id = F::kAce;
      start -= kAceSignatureAt;
    }
    if (id != F::kNone) {
      archive.formatId = id;
      archive.dataOffset = start;
      return true;
    }
  }
  return false;
}

bool IsLhaFamily(FormatId id) {
  return id == F::kLha || id == F::kLhaAt3 || id == F::kLarc || id == F::kPmarc;
}

// The first sound LHA header in the bytes from `from` on (within the
// search's reach), as the archive's start.
bool FindLhaHeader(host::File& file, Archive& archive, std::int64_t from, std::int64_t size) {
  if (from >= size) return false;
  const std::int64_t n = std::min<std::int64_t>(kSignatureSearch + 32, size - from);
  std::vector<u8> buf(static_cast<std::size_t>(n) + Probe::kBytes, 0);  // zeros beyond the file
  file.Seek(from);
  file.Read(buf.data(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i + 7 <= static_cast<std::size_t>(n); ++i) {
    const u8* b = buf.data() + i;
    if (b[2] != '-' || b[6] != '-' || !IsSoundLhaHeader(b, buf.size() - i)) continue;
    archive.formatId = b[3] == 'p' ? F::kPmarc : b[4] == 'z' ? F::kLarc : F::kLha;
    archive.dataOffset = from + static_cast<std::int64_t>(i);
    return true;
  }
  return false;
}

// An executable the DOS tables know no archive in: a Windows self-extractor
// keeps it at the end of its image, RAR and ACE ones somewhere after it.
// Some LHA extractors put a block of their own in front of the archive,
// which can pass for an LHA header: a header found there counts only where
// it is sound or where no sound one follows it.
void FindAppendedArchive(host::File& file, Archive& archive, const Head& h, std::int64_t imageEnd) {
  const std::int64_t overlay = WindowsOverlay(file, h.fileSize);
  if (overlay > 0) {
    const FormatId before = archive.formatId;
    const std::int64_t beforeOffset = archive.dataOffset;
    if (MatchAt(file, archive, h, overlay)) {
      if (!IsLhaFamily(archive.formatId)) return;
      u8 b[Probe::kBytes] = {};
      file.Seek(overlay);
      const std::size_t got = file.Read(b, sizeof b);
      if (IsSoundLhaHeader(b, got)) return;
      const FormatId matched = archive.formatId;
      archive.formatId = before;
      archive.dataOffset = beforeOffset;
      if (FindLhaHeader(file, archive, overlay + 1, h.fileSize)) return;
      // No sound header after it: the one at the overlay stands, damaged
      // or not, as it did before the search.
      archive.formatId = matched;
      archive.dataOffset = overlay;
      return;
    }
  }
  FindArchiveSignature(file, archive, imageEnd, h.fileSize);
}

// The stubs' offsets: within a group the last offset that holds an archive
// wins; the first group with one ends the scan. An offset inside the
// executable's image holds its code or data, not its archive.
void ScanSelfExtractor(host::File& file, Archive& archive, const Head& first, std::int64_t imageEnd) {
  archive.formatId = F::kNone;
  for (const StubGroup& g : StubGroups()) {
    if (archive.formatId != F::kNone) break;
    for (i32 off : g.offsets) {
      if (off < imageEnd) continue;
      Head h;
      h.ext = first.ext;
      h.fileSize = first.fileSize;
      std::memset(h.bytes, 0, sizeof h.bytes);
      file.Seek(off);
      h.got = file.Read(h.bytes, sizeof h.bytes);
      if (h.got < 32) continue;
      h.Read();
      for (const Rule& r : g.rules) {
        if (r.test(h.At())) {
          archive.formatId = r.id;
          archive.dataOffset = off;
          break;
        }
      }
    }
  }
  if (archive.formatId == F::kNone && IsDwcArchiveAtEnd(file, first.fileSize)) {
    archive.formatId = F::kDwc;
    archive.dataOffset = 1;  // the directory is found from the end; this marks the stub
  }
  if (archive.formatId == F::kNone) archive.formatId = F::kExecutable;
}

}  // namespace

bool Identify(host::File& f, Archive& archive, const std::string& fileName) {
  if (!f.OpenUnlessDenied(fileName)) return false;
  Head h;
  // The extension of a long name follows its last dot.
  for (std::size_t i = fileName.size(); i > 0 && fileName[i - 1] != '\\' && fileName[i - 1] != ':'; --i)
    if (fileName[i - 1] == '.') {
      h.ext.assign(fileName, i - 1, std::string::npos);
      break;
    }
  h.fileSize = f.Size();
  std::memset(h.bytes, 0, sizeof h.bytes);
  h.got = f.Read(h.bytes, sizeof h.bytes);
  h.Read();
  if (h.got < 32) {
    // Too short for the table's rules: only an archive that is whole in
    // these few bytes is anything.
    for (const Rule& r : SmallFileRules()) {
      if (r.test(h.At())) {
        archive.formatId = r.id;
        f.Close();
        return true;
      }
    }
    archive.MarkDamaged(DamageReason::kTooShort, -1);
    f.Close();
    return true;
  }
  // The data fork of a MacBinary file, where the whole header was read.
  if (h.got == sizeof h.bytes) std::memcpy(h.dataFork, h.bytes + 128, sizeof h.bytes - 128);
  h.Read();

  std::int64_t exeEnd = 0;
  bool mayScan = true;
  const u16 magic = Le16(h.bytes);
  if (magic == 0x5A4D || magic == 0x4D5A) {
    const u16 pages = Le16(h.bytes + 4);
    // A page count of 0 describes an image longer than any file. A last-page
    // count of 0 means the last page is full: the image is a whole number of
    // 512-byte pages.
    const u16 lastPage = Le16(h.bytes + 2) == 0 ? 512 : Le16(h.bytes + 2);
    exeEnd = pages == 0 ? INT64_MAX : (std::int64_t{pages} - 1) * 512 + lastPage;
    archive.formatId = F::kExecutable;
    if (h.fileSize > exeEnd) {
      // The rules see the bytes after the image (what the read leaves of
      // the buffer beyond them stays as it was).
      f.Seek(exeEnd);
      archive.dataOffset = exeEnd;
      h.got = f.Read(h.bytes, sizeof h.bytes);
    } else {
      std::memset(h.bytes, 0, sizeof h.bytes);
      mayScan = false;
    }
    h.Read();
  }

  for (const Rule& r : TableRules()) {
    if (h.Holds(r)) {
      archive.formatId = r.id;
      if (r.dataOffset >= 0) archive.dataOffset = r.dataOffset;
      f.Close();
      return true;
    }
  }

  if (exeEnd != 0 && mayScan) {
    // What a scan finds counts only after the image: a Windows
    // executable's runs to the end of its sections, past its DOS stub's.
    const std::int64_t windowsEnd = WindowsImageEnd(f, h.fileSize);
    const std::int64_t imageEnd = std::max(exeEnd, windowsEnd);
    ScanSelfExtractor(f, archive, h, imageEnd);
    if (archive.formatId == F::kExecutable) MatchLateRule(f, archive, h);
    if (archive.formatId == F::kExecutable) FindAppendedArchive(f, archive, h, imageEnd);
  } else if (archive.formatId == F::kNone && MatchLateRule(f, archive, h)) {
    // A later format.
  } else {
    const Probe p = h.At();
    if (IsAsciiText(p)) archive.formatId = F::kAsciiText;
    else if (IsEscapeText(p)) archive.formatId = F::kEscapeText;
    else if (IsDwcArchiveAtEnd(f, h.fileSize)) archive.formatId = F::kDwc;
    std::int64_t offset = archive.dataOffset;
    if (archive.formatId == F::kNone && IsLarcSelfExtractor(p, f, offset)) {
      archive.formatId = F::kLarc;
      archive.dataOffset = offset;
    }
  }
  f.Close();
  return true;
}

std::vector<FormatId> IdentificationOutcomes() {
  // What the steps after the rules can leave: nothing, a bare executable,
  // text, escape text, DWC found from the end, LArc found at offset 533.
  std::vector<FormatId> ids = {F::kNone, F::kExecutable, F::kAsciiText, F::kEscapeText, F::kDwc, F::kLarc};
  for (const Rule& r : TableRules()) ids.push_back(r.id);
  for (const StubGroup& g : StubGroups())
    for (const Rule& r : g.rules) ids.push_back(r.id);
  for (const LateRule& r : LateRules()) ids.push_back(r.id);
  for (const Rule& r : SmallFileRules()) ids.push_back(r.id);
  return ids;
}

}  // namespace arv
