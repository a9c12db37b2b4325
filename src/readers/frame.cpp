#include "readers/frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalog/filter.h"
#include "common/text.h"

namespace arv {

namespace {
// A stand-in position for "beyond the end": 4 EiB, where sizes are also
// held (no file system here keeps more), so that a reader's sums of a
// position and a size from a header (held below 2^62 too) never overflow.
constexpr std::int64_t kBeyond = std::int64_t{1} << 62;
}  // namespace

std::size_t FileSource::ReadAt(std::int64_t pos, void* dst, std::size_t n) {
  if (!file_) return 0;
  file_->Seek(pos);
  return file_->Read(dst, n);
}

ReaderFrame::ReaderFrame(Archive& a, host::File& file, const char* archiver, u16 resultCode, InnerFormatLookup inner)
    : archive(a), settings(CurrentSettings()), archiver_(archiver), resultCode_(resultCode), inner_(inner),
      file_(&file), fileSource_(&file), source_(&fileSource_), fileName_(file.Name()) {
  RefreshSize();
}

ReaderFrame::ReaderFrame(ReaderFrame& outer, ByteSource& source, const char* archiver, u16 resultCode)
    : archive(outer.archive), settings(outer.settings), archiver_(archiver), resultCode_(resultCode),
      inner_(outer.inner_), file_(nullptr), fileSource_(nullptr), source_(&source), fileName_(outer.fileName_),
      filterOnAdd_(outer.filterOnAdd_) {
  RefreshSize();
}

void ReaderFrame::RefreshSize() {
  const std::int64_t s = source_->Size();
  size_ = s < 0 || s > kBeyond ? kBeyond : s;
}

// A position past the size but within kBeyond is kept as given. SeekBy(-10) from position 4 makes
// -6, which becomes kBeyond, so AtEnd holds and reads give zeros.
void ReaderFrame::SeekTo(std::int64_t p) { pos_ = (p < 0 || p > kBeyond) ? kBeyond : p; }

const u8* ReaderFrame::InWindow(std::size_t n) const {
  if (!file_ || pos_ >= size_ || static_cast<std::int64_t>(n) > size_ - pos_) return nullptr;
  return file_->Peek(pos_, n);
}

void ReaderFrame::Advance(std::size_t n) {
  pos_ += static_cast<std::int64_t>(n);
  file_->Seek(pos_);
}

std::size_t ReaderFrame::ReadBlock(void* buf, std::size_t n) {
  // Most fields lie in the file's window already: copied from it directly.
  if (const u8* v = InWindow(n)) {
    std::memcpy(buf, v, n);
    Advance(n);
    return n;
  }
  std::size_t got = 0;
  if (pos_ < size_) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - pos_));
    got = source_->ReadAt(pos_, buf, want);
    RefreshSize();
  }
  // A 4-byte field with 2 bytes left gets zeros in its last two, and the position moves by 2 only.
  if (got < n) std::memset(static_cast<u8*>(buf) + got, 0, n - got);
  pos_ += static_cast<std::int64_t>(got);
  return got;
}

bool ReaderFrame::NeedMore(std::int64_t n) {
  // A stream not yet decoded to its end may still hold them.
  if (!file_ && n >= 0 && n <= kBeyond - pos_) {
    RefreshSize();
    if (pos_ < size_ && n <= size_ - pos_) return true;
  }
  Damaged(DamageReason::kTruncated);
  return false;
}

bool ReaderFrame::ReadExact(void* buf, std::size_t n) {
  const std::int64_t start = pos_;
  if (ReadBlock(buf, n) == n) return true;
  Damaged(DamageReason::kTruncated, start);
  return false;
}

u8 ReaderFrame::ReadByte() {
  u8 b;
  // The count can be ignored: b is set to 0 when nothing is left.
  ReadBlock(&b, 1);
  return b;
}

u16 ReaderFrame::ReadWord() {
  u8 b[2];
  ReadBlock(b, 2);
  return Le16(b);
}

u32 ReaderFrame::ReadLong() {
  u8 b[4];
  ReadBlock(b, 4);
  return Le32(b);
}

u16 ReaderFrame::ReadWordBE() {
  u8 b[2];
  ReadBlock(b, 2);
  return Be16(b);
}

u32 ReaderFrame::ReadLongBE() {
  u8 b[4];
  ReadBlock(b, 4);
  return Be32(b);
}

std::string ReaderFrame::ReadZString(std::size_t max) {
  std::string s;
  while (s.size() < max) {
    // The rest of the string where the file's window holds it, up to its NUL.
    const std::size_t k = pos_ < size_ ? static_cast<std::size_t>(std::min<std::int64_t>(
                                             static_cast<std::int64_t>(max - s.size()), size_ - pos_))
                                       : 0;
    if (const u8* v = k ? InWindow(k) : nullptr) {
      const void* nul = std::memchr(v, 0, k);
      const std::size_t take = nul ? static_cast<std::size_t>(static_cast<const u8*>(nul) - v) + 1 : k;
      s.append(reinterpret_cast<const char*>(v), take);
      Advance(take);
      if (nul) break;
      continue;
    }
    u8 b = ReadByte();
    s += static_cast<char>(b);
    if (b == 0) break;
  }
  return s;
}

// The last byte read is dropped, whether line end or the byte that reached the limit. After CR LF
// the LF stays unread, so the next call returns an empty line. Past the end the zeros read are no
// line end, and only the limit stops the loop.
std::string ReaderFrame::ReadLine() {
  std::string s;
  for (;;) {
    u8 b = ReadByte();
    s += static_cast<char>(b);
    if (b == 13 || b == 10 || s.size() == kMaxString) break;
  }
  s.pop_back();
  return s;
}

bool ReaderFrame::OnlyPaddingFollows() {
  if (file_ && size_ - pos_ > kMaxPadding) return false;
  u8 buf[4096];
  // Most calls meet other bytes at once: the blocks read grow from 64.
  std::size_t step = 64;
  for (std::int64_t read = 0; !AtEnd(); read += static_cast<std::int64_t>(step), step = std::min(step * 2, sizeof buf)) {
    // A stream of no known size yet: as far as padding may go.
    if (read >= kMaxPadding) return false;
    std::size_t n = ReadBlock(buf, step);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i)
      if (buf[i] != 0 && buf[i] != 0x1A) return false;
  }
  return true;
}

std::int64_t ReaderFrame::ZerosAt(std::int64_t at, std::int64_t most) {
  SeekTo(at);
  u8 buf[4096];
  std::int64_t n = 0;
  // Short runs are the common case: the blocks read grow from 64 bytes.
  for (std::size_t step = 64; n < most; step = std::min(step * 2, sizeof buf)) {
    const std::size_t got = ReadBlock(buf, step);
    std::size_t k = 0;
    while (k < got && buf[k] == 0) ++k;
    n += static_cast<std::int64_t>(k);
    if (k < step) break;
  }
  return std::min(n, most);
}

void ReaderFrame::EndAtZeros(std::int64_t at) {
  SeekTo(at);
  if (!OnlyPaddingFollows()) Damaged(DamageReason::kNotAHeader, at);
  SeekEnd();
}

i32 ReaderFrame::FindString(std::string_view s) {
  if (s.empty() || pos_ >= size_) return 0;
  // Search a chunk at a time, keeping the last len-1 bytes of each chunk so
  // that a match across chunks is found.
  const std::size_t len = s.size();
  std::vector<char> buf;
  std::int64_t base = pos_;
  std::size_t keep = 0;
  // base is the offset of buf[0], and keep counts the bytes carried over. For a 5-byte string, a
  // full first chunk of 65536 drops 65532 and keeps 4, so the next read starts 65536 after the
  // first.
  while (base + static_cast<std::int64_t>(keep) < size_) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(65536, size_ - base - static_cast<std::int64_t>(keep)));
    buf.resize(keep + want);
    std::size_t got = source_->ReadAt(base + static_cast<std::int64_t>(keep), buf.data() + keep, want);
    RefreshSize();
    buf.resize(keep + got);
    auto it = std::search(buf.begin(), buf.end(), s.begin(), s.end());
    if (it != buf.end()) {
      std::int64_t at = base + (it - buf.begin());
      SeekTo(at + static_cast<std::int64_t>(len));
      return static_cast<i32>(at);
    }
    // With fewer than len bytes the subtraction below could wrap round, so the search stops first.
    if (got == 0 || buf.size() < len) break;
    std::size_t drop = buf.size() - (len - 1);
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(drop));
    base += static_cast<std::int64_t>(drop);
    keep = buf.size();
  }
  SeekEnd();
  return 0;
}

void ReaderFrame::AddEntry(std::int64_t origSize, std::int64_t packedSize, i32 time, i32 crc, u16 attr,
                           std::string_view name, HostOs host, NameForm form, NameCharset charset, MemberData data) {
  // The file's size bounds packed sizes; a stream decoded on the way says
  // what bounds them.
  const i64 bound = data == MemberData::kOtherVolume || data == MemberData::kCut ? INT64_MAX
                    : file_                                                     ? file_->Size()
                                                                                : source_->PackedBound();
  // Built in place: no allocation per member once the buffer has grown.
  thread_local std::string shownBuffer;
  std::string& shown = shownBuffer;
  if (form == NameForm::kMemberName) MemberNameInto(shown, name);
  else shown.assign(name.data(), std::min(name.size(), kMaxMemberName));
  const u32 mode = unixMode_;
  unixMode_ = 0;
  PendingInner inner = std::move(pendingInner_);
  pendingInner_ = PendingInner();
  std::string comment;
  comment.swap(memberComment_);
  held_ = false;
  switch (archive.AddEntry(origSize, packedSize, time, crc, attr, shown, host,
                           charset == NameCharset::kUtf8 && host::IsUtf8Name(name), bound,
                           data != MemberData::kNone)) {
    case Archive::Added::kBadSize:
      Damaged(DamageReason::kOutOfRange);
      break;
    case Archive::Added::kYes: {
      CatalogEntry& e = archive.Entry(archive.count);
      e.mode = mode;
      // The listing shows a blank as "_"; machine output the name as stored.
      if (form == NameForm::kMemberName && shown.find('_') != std::string::npos) {
        std::string stored = MemberNameKeepingBlanks(name);
        if (stored != shown) archive.SetStoredName(archive.count, std::move(stored));
      }
      // Every member with bytes, before the filter: an archive inside one
      // that is not listed may hold what is looked for.
      if (LooksInside() && !(e.attr != atNone && (e.attr & atDirectory)) && (e.origSize > 0 || e.packedSize > 0) &&
          (mode & 0170000) != 0120000) {
        InnerMember m;
        m.offset = inner.offset;
        m.size = inner.size;
        m.origSize = origSize;
        m.time = time;
        m.codec = inner.codec;
        m.pieces = std::move(inner.pieces);
        m.props = std::move(inner.props);
        m.streamSize = inner.streamSize;
        m.skip = inner.skip;
        m.why = data == MemberData::kOtherVolume ? Unreached::kOtherVolume
                : data != MemberData::kHere     ? Unreached::kNotRead
                : inner.why;
        if (m.why == Unreached::kNo && m.pieces.empty() &&
            (inner.offset < 0 || inner.size <= 0 || inner.offset > size_ || inner.size > size_ - inner.offset))
          m.why = Unreached::kNotRead;
        if (m.why != Unreached::kOtherVolume && e.attr != atNone && (e.attr & atEncrypted)) m.why = Unreached::kEncrypted;
        const std::string_view stored = archive.StoredName(e);
        m.name = stored.empty() ? e.path + e.name : std::string(stored);
        if (!m.name.empty() && m.name[0] == '\\') m.name.erase(0, 1);
        archive.inside.push_back(std::move(m));
      }
      // The comment goes with its member: dropped with it by the filter.
      if (!comment.empty()) archive.SetMemberComment(archive.count, comment);
      if (hold_) held_ = true;
      else Offer(e);
      break;
    }
    case Archive::Added::kNoRoom:
      break;
  }
}

void ReaderFrame::MemberPieces(std::vector<host::FilePiece> pieces) {
  std::int64_t total = 0;
  std::size_t kept = 0;
  for (const host::FilePiece& p : pieces) {
    if (p.length == 0) continue;
    if (p.offset < 0 || p.length < 0 || p.offset > size_ || p.length > size_ - p.offset || total > INT64_MAX - p.length) {
      MemberUnreached(Unreached::kNotRead);
      return;
    }
    total += p.length;
    // A piece that goes on where the one before ends joins it.
    if (kept > 0 && pieces[kept - 1].offset + pieces[kept - 1].length == p.offset) pieces[kept - 1].length += p.length;
    else pieces[kept++] = p;
  }
  pieces.resize(kept);
  if (kept == 1) return MemberBytes(pieces[0].offset, pieces[0].length, MemberCodec::kStored);
  pendingInner_ = {0, total, MemberCodec::kStored, total > 0 ? Unreached::kNo : Unreached::kNotRead,
                   std::move(pieces), {}, 0, 0};
}

void ReaderFrame::Offer(CatalogEntry& e) {
  const bool passes = Passes(settings.filter, e);
  if (filterOnAdd_ && !passes) archive.DropLastEntry();
  else if (passes && archive.Sink()) archive.Sink()->Take(e);
}

void ReaderFrame::PassOnHeld() {
  if (!held_) return;
  held_ = false;
  Offer(archive.Entry(archive.count));
}

NameCharset ReaderFrame::Utf8Name(std::string_view name) {
  return host::IsUtf8Name(name) ? NameCharset::kUtf8 : NameCharset::kCodePage;
}

void ReaderFrame::SetArchiver() { SetArchiver(archiver_ ? archiver_ : "", resultCode_); }

void ReaderFrame::SetArchiver(const std::string& text) { SetArchiver(text, resultCode_); }

void ReaderFrame::SetArchiver(const std::string& text, u16 code) {
  archive.archiverName = Cut(text, 64);
  archive.resultCode = code;
}

// Group and other bits are ignored. 0755 gives readable and executable; 0444 gives readable and
// read-only, since read-only stands for a missing write bit.
u16 UnixModeAttributes(u32 mode) {
  u16 attr = 0;
  if (mode & 0400) attr |= atReadable;
  if (!(mode & 0200)) attr |= atReadOnly;
  if (mode & 0100) attr |= atExecutable;
  return attr;
}

// Each half of the byte becomes one character, a digit only for values up to 9.
std::string VersionText(u8 b) {
  return std::string{'v', static_cast<char>('0' + (b >> 4)), '.', static_cast<char>('0' + (b & 15))};
}

}  // namespace arv
