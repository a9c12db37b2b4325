// The reader frame: a directory reader's whole world. The dispatcher hands
// every reader (PC and Macintosh alike) one frame over the archive's bytes,
// the Archive it fills and the run's settings; the reader reads headers
// through it, adds its members with AddEntry, says where and why it found
// damage, and ends with SetArchiver.
//
// - Reads and positions go through the host's buffered window (no system
//   call per value), or through a stream decoded from the file (-mz lists
//   the tar archive inside a compressed file so, and BinHex text carries
//   its archive so). Reading past the end is no error: missing bytes read
//   as 0, and a position beyond the end delivers nothing. Need and
//   ReadExact say where the file ends inside a header.
// - Damage has a reason and an offset (Damaged); the first one found is
//   the one the archive keeps.
// - Every member goes through AddEntry. Its name goes through MemberName
//   (blanks to "_", "/" and 0xFF to "\", up to the first NUL) unless the
//   format keeps names exactly as stored (NameForm::kAsStored). Sizes are
//   passed as read, 64-bit (an unsigned 32-bit field zero-extended): a
//   size no member can have is refused, and that is damage.
// - Filtering on add is on when a reader starts (the dispatcher sets it): an
//   entry that fails the listing filter is dropped at once. A reader that
//   must find its members again after adding them calls KeepEveryEntry
//   before its first AddEntry.
// - SetArchiver takes the result code of the format's row in the format
//   table, unless a variant of the format passes its own.
// - A reader reaches nothing above it: the rows of other formats it reads
//   inside its own (Inner) and the lines it has to say (Remark) come
//   through the frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/archive.h"
#include "common/settings.h"
#include "host/file.h"

namespace arv {

// How a reader hands over a member's name.
enum class NameForm {
  kMemberName,  // stored bytes, turned into a member name by MemberName
  kAsStored,    // the format keeps the name exactly as stored
};

// Where a member's data lies: in this file (its packed size then fits the
// file, and a member with an original size has packed data), nowhere (a
// link or a redirection: its packed size is 0, whatever its original size),
// partly in another piece of a split set (its packed size may pass this
// file's size), or partly beyond the end of a file that was cut (its
// header is whole and gives its sizes, as the archivers' listers show
// them; the reader marks the file truncated).
enum class MemberData { kHere, kNone, kOtherVolume, kCut };

// The character set of a member's name: the code page, or UTF-8 where the
// archive says so (a Unicode flag or field) or the name comes from a Unix
// archiver and is valid UTF-8 beyond ASCII (see Utf8Name).
enum class NameCharset { kCodePage, kUtf8 };

// Where a reader's bytes come from: the archive file, or a stream decoded
// from it (-mz), which grows as it is decoded and is read forward.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes from offset pos into dst: fewer at the end, none beyond.
  virtual std::size_t ReadAt(std::int64_t pos, void* dst, std::size_t n) = 0;
  // The size, or -1 while it is not known (a stream not decoded to its end).
  virtual std::int64_t Size() = 0;
  // The size a member's packed size may not pass: none for a decoded tar,
  // which may be larger than its file.
  virtual std::int64_t PackedBound() { return INT64_MAX; }
};

// The archive file itself.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(host::File* file) : file_(file) {}
  std::size_t ReadAt(std::int64_t pos, void* dst, std::size_t n) override;
  std::int64_t Size() override { return file_ ? file_->Size() : 0; }

 private:
  host::File* file_;
};

class ReaderFrame;
using ReaderFn = void (*)(ReaderFrame&);

// What a reader needs of the row of a format it finds inside its own (the
// tar inside a compressed file, the archive a BinHex block carries).
struct InnerFormat {
  const char* archiver = nullptr;
  u16 resultCode = 0;
  ReaderFn read = nullptr;
};
using InnerFormatLookup = InnerFormat (*)(FormatId);

class ReaderFrame {
 public:
  // archiver and resultCode are the row's fixed values (archiver may be
  // null where the reader builds its own text); inner gives other formats'
  // rows. The bytes are the archive file's.
  ReaderFrame(Archive& archive, host::File& file, const char* archiver, u16 resultCode,
              InnerFormatLookup inner = nullptr);
  // A frame over a stream found inside outer's bytes, filling the same
  // archive with the given row values.
  ReaderFrame(ReaderFrame& outer, ByteSource& source, const char* archiver, u16 resultCode);
  ReaderFrame(const ReaderFrame&) = delete;
  ReaderFrame& operator=(const ReaderFrame&) = delete;

  // Unsigned little-endian (Word, Long) and big-endian (BE) fields.
  u8 ReadByte();
  u16 ReadWord();
  u32 ReadLong();
  u16 ReadWordBE();
  u32 ReadLongBE();
  // Bytes up to and including the first NUL (kept as the last character),
  // at most max.
  std::string ReadZString(std::size_t max = kMaxString);
  // Bytes up to the first CR or LF (not kept), at most 254.
  std::string ReadLine();
  // Reads n bytes into buf; the bytes that could not be read are 0.
  std::size_t ReadBlock(void* buf, std::size_t n);
  // Whether n more bytes lie in the file from the position; where they do
  // not, the file ends inside a header: damage at the position.
  bool Need(std::int64_t n) { return (n >= 0 && pos_ < size_ && n <= size_ - pos_) || NeedMore(n); }
  // ReadBlock that marks the same damage (at the block's start) when fewer
  // than n bytes came.
  bool ReadExact(void* buf, std::size_t n);

  // Damage found: at the position, or at the offset given.
  void Damaged(DamageReason reason) { Damaged(reason, pos_); }
  void Damaged(DamageReason reason, std::int64_t offset) { archive.MarkDamaged(reason, offset); }
  bool IsDamaged() const { return archive.IsDamaged(); }
  // The file ends before the archive does (a member's data, a header or
  // the end marker is missing): damage where the file ends.
  void Truncated() { Damaged(DamageReason::kTruncated, size_); }
  // Where n bytes of a member's data from offset at lie: kCut where the end
  // of the file cuts them (a stream not yet decoded to its end cuts none).
  MemberData DataAt(std::int64_t at, std::int64_t n) const {
    return n > 0 && (at >= size_ || n > size_ - at) ? MemberData::kCut : MemberData::kHere;
  }
  // A status of the archive: passworded members, a multi-volume part ...
  void Mark(Status s) { archive.status.Set(s); }
  // Offset at which s next occurs from the current position (the file is
  // left just after it), or 0 when it does not occur.
  i32 FindString(std::string_view s);

  // Positions are 64-bit so that sums of sizes taken from a file cannot
  // overflow; a position before the start of the file counts as beyond its
  // end (nothing more is read there).
  void SeekData(std::int64_t n) { SeekTo(archive.dataOffset + n); }
  void SeekTo(std::int64_t p);
  void SeekBy(std::int64_t d) { SeekTo(pos_ + d); }
  void SeekEnd() { SeekTo(FileSize()); }
  bool AtEnd() const { return pos_ >= size_; }
  // Whether everything from the current position to the end of the file is
  // padding: zeros or 0x1A, as transfer programs and editors padded files
  // to whole blocks. Padding is no member. More than kMaxPadding bytes are
  // none (a file cut inside its allocation, or other data), and are not
  // read.
  static constexpr std::int64_t kMaxPadding = std::int64_t{1} << 20;
  bool OnlyPaddingFollows();
  // A header of zeros at at, where formats without an end marker end: what
  // follows must be padding, else the archive is damaged there. Leaves the
  // position at the end.
  void EndAtZeros(std::int64_t at);
  // The zero bytes from at on, counted up to most. Leaves the position
  // anywhere.
  std::int64_t ZerosAt(std::int64_t at, std::int64_t most);
  std::int64_t FilePosition() const { return pos_; }
  std::int64_t FileSize() const { return size_; }

  // -mr: where the bytes of the member added next lie in the archive file
  // and how they are stored, or why they cannot be reached (a member added
  // without either is a member of a format whose data is not read). Only
  // kept where -mr is on.
  void MemberBytes(std::int64_t offset, std::int64_t size, MemberCodec codec) {
    pendingInner_ = {offset, size, codec, Unreached::kNo, {}, {}, 0, 0};
  }
  void MemberUnreached(Unreached why) { pendingInner_.why = why; }
  // The same for a member that is origSize bytes of a stream (a 7z
  // folder) that decodes to streamSize bytes, after skip bytes of others,
  // decoded with the properties.
  void MemberInStream(std::int64_t offset, std::int64_t size, MemberCodec codec, std::string props,
                      std::int64_t streamSize, std::int64_t skip) {
    pendingInner_ = {offset, size, codec, Unreached::kNo, {}, std::move(props), streamSize, skip};
  }
  // The same for a member whose stored bytes are pieces of the file, in
  // order (a file of a disk image). Pieces of no length are left out; one
  // that passes the end of the file makes the member unreached.
  void MemberPieces(std::vector<host::FilePiece> pieces);
  // Whether members are to be examined: -mr, and this frame reads the
  // archive file itself (a stream decoded from it gives no place in it).
  bool LooksInside() const { return settings.lookInside && file_ != nullptr; }

  // The Unix mode (type and permission bits) of the member added next, for
  // machine output; the attributes come from it as before.
  void SetUnixMode(u32 mode) { unixMode_ = mode; }
  // The comment of the member added next (an Amiga file comment), kept
  // only where it is shown: with -vc, in the listing or in machine output,
  // as the archive's comment is.
  void SetMemberComment(std::string_view text) {
    if (settings.viewComments) memberComment_.assign(text);
  }
  // One member of the archive.
  void AddEntry(std::int64_t origSize, std::int64_t packedSize, i32 time, i32 crc, u16 attr, std::string_view name,
                HostOs host = HostOs::kUnknown, NameForm form = NameForm::kMemberName,
                NameCharset charset = NameCharset::kCodePage, MemberData data = MemberData::kHere);
  // The one member of a single compressed file ("<undefined>", dated as the
  // file): all of the file after its data offset is its packed data;
  // original 0 when the format does not store the size, crc -1 when no
  // check value covers the whole original.
  void AddCompressedFile(std::int64_t origSize, i32 crc) {
    AddEntry(origSize, FileSize() - archive.dataOffset, archive.ArchiveTime(), crc, atArchive, "<undefined>");
  }
  // The one member of a compressed file whose original size is not stored
  // (compress, Freeze, Diet ...): all of the file is its packed data. It is
  // kept whatever the filter says, so that the file's listing shows, and
  // the file counts as encoded.
  void AddFileOfUnknownSize() {
    KeepEveryEntry();
    Mark(Status::kEncoded);
    AddEntry(0, FileSize(), archive.ArchiveTime(), -1, atArchive, "<undefined>");
  }
  // The charset of a name that a Unix archiver wrote: UTF-8 when the bytes
  // are valid UTF-8 with a character beyond ASCII, else the code page.
  static NameCharset Utf8Name(std::string_view name);
  // Filtering on add off: every member stays in the Archive until listed.
  void KeepEveryEntry() { filterOnAdd_ = false; }
  void FilterOnAdd() { filterOnAdd_ = true; }
  // Held entries: a member that AddEntry adds waits, so that its reader can
  // complete it from a later header, until PassOnHeld gives it to the
  // filter and the sink. HeldEntry is that member (null where AddEntry
  // added none: past the member budget, or a size refused).
  void HoldEntries() { hold_ = true; }
  CatalogEntry* HeldEntry() { return held_ ? &archive.Entry(archive.count) : nullptr; }
  void PassOnHeld();

  // The row's archiver text and result code.
  void SetArchiver();
  // A text of the reader's own with the row's result code.
  void SetArchiver(const std::string& text);
  // A variant of the format with its own result code.
  void SetArchiver(const std::string& text, u16 code);

  // The row's archiver text and result code, for a frame inside this one.
  const char* Archiver() const { return archiver_; }
  u16 ResultCode() const { return resultCode_; }
  // The row of another format, for a reader that finds it inside its own.
  InnerFormat Inner(FormatId id) const { return inner_ ? inner_(id) : InnerFormat(); }
  // A line to say about the file before its identification line.
  void Remark(std::string text) { archive.remarks.push_back(std::move(text)); }
  // The archive file's DOS path (the decoder's progress line names it).
  const std::string& FileName() const { return fileName_; }

  bool ViewComments() const { return settings.viewComments; }
  // One byte of archive comment, kept in the Archive.
  void AddComment(u8 b) { archive.comment.AddChar(b); }

  Archive& archive;
  const Settings& settings;

 private:
  // The size as far as the source knows it; a stream not yet decoded to
  // its end counts as reaching beyond any position.
  void RefreshSize();
  // Need where the bytes known so far do not hold n more.
  bool NeedMore(std::int64_t n);
  // The next n bytes of the archive file in place, where its window holds
  // them (nullptr otherwise, and for a decoded stream); Advance moves past
  // bytes taken so.
  const u8* InWindow(std::size_t n) const;
  void Advance(std::size_t n);

  const char* archiver_;
  u16 resultCode_;
  InnerFormatLookup inner_;
  host::File* file_;  // null for a stream
  FileSource fileSource_;
  ByteSource* source_;
  const std::string& fileName_;
  // The filter and the sink for the member just added.
  void Offer(CatalogEntry& e);

  bool filterOnAdd_ = true;
  bool hold_ = false, held_ = false;
  u32 unixMode_ = 0;  // for the next AddEntry
  struct PendingInner {
    std::int64_t offset = 0, size = 0;
    MemberCodec codec = MemberCodec::kStored;
    Unreached why = Unreached::kNotRead;
    std::vector<host::FilePiece> pieces;
    std::string props;
    std::int64_t streamSize = 0, skip = 0;
  } pendingInner_;
  std::string memberComment_;  // for the next AddEntry
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
};

// "v" major "." minor from a version byte (0x21 gives v2.1).
std::string VersionText(u8 b);

// The attribute bits of a Unix mode, as the tar format's modes are read:
// owner read gives readable, owner write clear read-only, owner execute
// executable.
u16 UnixModeAttributes(u32 mode);

}  // namespace arv
