// Encoded text: with -mt a text file is searched for the first line that
// announces a BinHex 4.0 block or starts an AR7 block. A BinHex block's
// Macintosh header says what the file is: StuffIt, Compact Pro and
// DiskDoubler archives are read from its data fork by their own readers,
// any other file is listed as the one file the block carries.
#include <array>
#include <cstring>
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/mac/binhex.h"
#include "readers/probe.h"

namespace arv {

void ReadAr7Archive(ReaderFrame& f, std::int64_t startPosition);
bool IsStuffItArchive(const Probe& p);
bool IsCompactProArchive(const Probe& p);
bool IsDiskDoublerArchive(const Probe& p);

namespace {

bool Is(const u8* code, const char* text) { return std::memcmp(code, text, 4) == 0; }

// After the reading, the file counts as the format the text carried, with
// that format's result code; the archiver text stays what the readers made.
void Carried(ReaderFrame& f, FormatId id) {
  f.archive.formatId = id;
  f.archive.resultCode = f.Inner(id).resultCode;
}

void AddMacSingleFile(ReaderFrame& f, const BinHexStream& s, std::int64_t startPosition) {
  std::string name = s.fileName;
  SanitizeName(name);
  // -mr: the data fork, decoded from the block's text.
  if (s.dataLength > 0) f.MemberBytes(startPosition, f.FileSize() - startPosition, MemberCodec::kBinHex);
  f.AddEntry(std::int64_t{static_cast<u32>(s.dataLength)} + static_cast<u32>(s.resourceLength), f.FileSize(), -1, -1,
             atNone, name, HostOs::kUnknown, NameForm::kAsStored);
}

// The archive the data fork holds, by the file's type (and for an
// application, a self-extractor, by the formats' own tests of the fork's
// first bytes), or none.
FormatId CarriedArchive(const BinHexStream& s, BinHexSource& fork) {
  if (Is(s.fileType, "SIT!") || Is(s.fileType, "SITD")) return FormatId::kStuffIt;
  if (Is(s.fileType, "PACT")) return FormatId::kCompactPro;
  if (!Is(s.fileType, "APPL")) return FormatId::kNone;
  u8 first[Probe::kBytes] = {};
  const Probe p{first, fork.ReadAt(0, first, sizeof first), {}, -1};
  if (IsCompactProArchive(p)) return FormatId::kCompactPro;
  if (IsStuffItArchive(p)) return FormatId::kStuffIt;
  if (IsDiskDoublerArchive(p) && Is(s.creator, "DSEA")) return FormatId::kDiskDoubler;
  return FormatId::kNone;
}

void ReadBinHexArchive(ReaderFrame& f, std::int64_t startPosition) {
  {
    BinHexSource fork(f, startPosition);
    const BinHexStream& s = fork.header();
    // A block cut off inside its header is as damaged as one whose check
    // value fails: its zeros could otherwise pass for an empty file.
    if (!s.foundStart || !s.headerComplete) {
      f.Damaged(DamageReason::kTruncated, startPosition);
    } else if (s.headerCrc != s.storedCrc) {
      f.Damaged(DamageReason::kCheckFailed, startPosition);
    } else if (const InnerFormat inner = f.Inner(CarriedArchive(s, fork)); inner.read) {
      // The archive's own reader over the fork, with "BinHex" before the
      // format's name.
      const std::string archiver = std::string(f.archive.archiverName) + " " + inner.archiver;
      ReaderFrame data(f, fork, archiver.c_str(), inner.resultCode);
      inner.read(data);
    } else {
      AddMacSingleFile(f, s, startPosition);
    }
  }
  Carried(f, FormatId::kBinHex);
}

bool StartsWith(const std::string& line, const char* text) { return line.compare(0, std::strlen(text), text) == 0; }

}  // namespace

// Text: printable ASCII, tab, line feed and carriage return only, in all
// the bytes read.
bool IsAsciiText(const Probe& p) {
  static const auto kTextByte = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c <= 0x7E; ++c) t[c] = true;
    t['\t'] = t['\n'] = t['\r'] = true;
    return t;
  }();
  // Eight bytes at a time: this runs over every plain file of a tree.
  const u8* b = p.bytes;
  std::size_t i = 0;
  for (; i + 8 <= p.got; i += 8) {
    if (!(kTextByte[b[i]] & kTextByte[b[i + 1]] & kTextByte[b[i + 2]] & kTextByte[b[i + 3]] & kTextByte[b[i + 4]] &
          kTextByte[b[i + 5]] & kTextByte[b[i + 6]] & kTextByte[b[i + 7]]))
      return false;
  }
  for (; i < p.got; ++i)
    if (!kTextByte[b[i]]) return false;
  return true;
}

// Text that starts with an ANSI sequence (ESC "["): named, not read.
bool IsEscapeText(const Probe& p) { return p.At(0, "\x1b["); }

void ScanEncodedText(ReaderFrame& f) {
  f.SeekTo(0);
  for (;;) {
    const std::int64_t lineStart = f.FilePosition();
    const std::string line = f.ReadLine();
    if (StartsWith(line, "(This file")) {
      f.archive.archiverName = f.Inner(FormatId::kBinHex).archiver;
      ReadBinHexArchive(f, lineStart);
      return;
    }
    if (StartsWith(line, ",AR7")) {
      // The armour starts on the line after.
      f.archive.archiverName = f.Inner(FormatId::kAr7).archiver;
      ReadAr7Archive(f, f.FilePosition());
      Carried(f, FormatId::kAr7);
      return;
    }
    if (f.AtEnd()) return;
  }
}

// With -mt the text is searched for an encoded archive (BinHex or AR7).
void ReadAsciiText(ReaderFrame& f) {
  f.SetArchiver();
  if (f.settings.searchText) ScanEncodedText(f);
}

}  // namespace arv
