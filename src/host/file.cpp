// The file window, the file kept open between identification and reading,
// and the memory files, over the host's open, read-at and close.
#include "host/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "host/console.h"
#include "host/dir.h"
#include "host/lookahead.h"
#include "host/os.h"
#include "host/path.h"

namespace arv::host {

namespace {

constexpr std::size_t kWindow = kFileWindow;

struct MemoryFile {
  std::string bytes;
  std::int32_t dosTime;
};

// Allocated once and not destroyed at exit. Map nodes keep their address, so an open File can hold
// a pointer to its entry while other paths are installed; replacing or removing that entry needs
// the File closed first. Nothing locks the map.
std::map<std::string, MemoryFile>& MemoryFiles() {
  static auto* m = new std::map<std::string, MemoryFile>;
  return *m;
}

struct PartFile {
  File* whole;
  std::int64_t offset, size;
  std::int32_t dosTime;
  // Where the bytes are pieces: each one's offset in whole, and in starts
  // where it begins in the part.
  std::vector<FilePiece> pieces;
  std::vector<std::int64_t> starts;
  OsHandle scratch = kNoHandle;  // the bytes are a scratch file's, not whole's
};

std::map<std::string, PartFile>& PartFiles() {
  static auto* m = new std::map<std::string, PartFile>;
  return *m;
}

// A closed file is kept open until another is opened: the driver opens each
// file twice in a row (identification, then reading), and this turns the
// second open, its status call and its first read into nothing.
using Window = std::unique_ptr<unsigned char[]>;
// Window buffers are not cleared: only the bytes a read delivered are used.
Window NewWindow() { return Window(new unsigned char[kWindow]); }

struct Kept {
  std::string hostPath;
  OsHandle fd = kNoHandle;
  std::int64_t size = 0;
  long long mtime = 0;
  bool mtimeKnown = true;
  Window window;
  std::int64_t winStart = 0;
  std::size_t winLen = 0;
};
thread_local Kept gKept;  // a look-ahead worker keeps its own

// The window buffer stays allocated for reuse; winLen 0 marks its contents as worthless.
void DropKept() {
  if (gKept.fd != kNoHandle) os::CloseFile(gKept.fd);
  gKept.fd = kNoHandle;
  gKept.hostPath.clear();
  gKept.winLen = 0;
}

}  // namespace

struct File::Impl {
  bool open = false;
  const MemoryFile* memory = nullptr;
  const PartFile* part = nullptr;  // read through its window from the whole file
  OsHandle fd = kNoHandle;
  std::string hostPath;
  // A file the directory left unexamined whose first read reached its end
  // was opened without a status call: its time is asked for only where it
  // is shown.
  mutable long long mtime = 0;
  mutable bool mtimeKnown = true;
  Window window;
  std::int64_t winStart = 0;
  std::size_t winLen = 0;
};

File::File() : impl_(std::make_unique<Impl>()) {}
// Close hands the descriptor to gKept, so it outlives this object.
File::~File() { Close(); }

bool File::IsOpen() const { return impl_->open; }

void File::Open(const std::string& dosPath) { OpenOrError(dosPath, false); }

bool File::OpenUnlessDenied(const std::string& dosPath) { return OpenOrError(dosPath, true) == 0; }

int File::OpenOrError(const std::string& dosPath, bool deniedIsNoError) {
  Close();
  name_ = dosPath;
  pos_ = 0;
  Impl& m = *impl_;
  auto mem = MemoryFiles().find(dosPath);
  if (mem != MemoryFiles().end()) {
    m.memory = &mem->second;
    size_ = static_cast<std::int64_t>(m.memory->bytes.size());
    m.open = true;
    return 0;
  }
  if (!PartFiles().empty()) {
    auto part = PartFiles().find(dosPath);
    if (part != PartFiles().end()) {
      m.part = &part->second;
      size_ = m.part->size;
      m.winLen = 0;
      m.open = true;
      return 0;
    }
  }
  const LastFound& last = LastFoundEntry();
  std::string resolved;
  bool known = last.valid && last.dosPath == dosPath;
  if (!known) {
    // The tables of directories found belong to the program's thread.
    if (OnLookAheadWorker()) throw HandBack{};
    if (ResolvePath(dosPath, resolved) != 0) FileSystemError(dosPath, ENOENT, FileOp::kOpen);
  }
  const std::string& host = known ? last.hostPath : resolved;
  if (gKept.fd != kNoHandle && gKept.hostPath == host) {
    m.fd = gKept.fd;
    size_ = gKept.size;
    m.mtime = gKept.mtime;
    m.mtimeKnown = gKept.mtimeKnown;
    m.window.swap(gKept.window);
    m.winStart = gKept.winStart;
    m.winLen = gKept.winLen;
    gKept.fd = kNoHandle;
    gKept.hostPath.clear();
  } else {
    DropKept();
    int err = 0;
    OsHandle fd = os::OpenForReading(known ? last.dir : kNoHandle, last.hostName, host, err);
    if (fd == kNoHandle) {
      if (deniedIsNoError && os::IsAccessDenied(err)) return err;
      FileSystemError(dosPath, err, FileOp::kOpen);
    }
    m.fd = fd;
    m.winLen = 0;
    m.mtimeKnown = true;
    if (known && last.size != kSizeOnOpen) {
      size_ = last.size;
      m.mtime = last.mtime;
    } else if (!(known && ReadFirstWindow())) {
      std::int64_t size = 0;
      long long mtime = 0;
      if (!os::FileStatus(fd, size, mtime, err)) {
        os::CloseFile(fd);
        m.fd = kNoHandle;
        m.winLen = 0;
        FileSystemError(dosPath, err, FileOp::kStatus);
      }
      size_ = size;
      m.mtime = mtime;
    }
  }
  m.hostPath = host;
  m.open = true;
  return 0;
}

void File::Close() {
  Impl& m = *impl_;
  if (!m.open) return;
  if (m.fd != kNoHandle) {
    DropKept();
    gKept.fd = m.fd;
    gKept.hostPath = m.hostPath;
    gKept.size = size_;
    gKept.mtime = m.mtime;
    gKept.mtimeKnown = m.mtimeKnown;
    gKept.window.swap(m.window);
    gKept.winStart = m.winStart;
    gKept.winLen = m.winLen;
  }
  // Reset field by field: the path keeps its room for the next file.
  m.open = false;
  m.memory = nullptr;
  m.part = nullptr;
  m.fd = kNoHandle;
  m.hostPath.clear();
  m.mtime = 0;
  m.mtimeKnown = true;
  m.window.reset();
  m.winStart = 0;
  m.winLen = 0;
}

// The first window, read at open: a read that ends short of the window
// reached the end of the file and says its size, so that no status call is
// needed. False where the size is still to be asked for (a larger file, a
// failed read: the status call says what the file is).
bool File::ReadFirstWindow() {
  Impl& m = *impl_;
  if (!m.window) m.window = gKept.window ? std::move(gKept.window) : NewWindow();
  int err = 0;
  const long long r = os::ReadAt(m.fd, m.window.get(), kWindow, 0, kWindow, err);
  if (r < 0) return false;
  m.winStart = 0;
  m.winLen = static_cast<std::size_t>(r);
  if (r >= static_cast<long long>(kWindow)) return false;
  size_ = r;
  m.mtimeKnown = false;
  return true;
}

void File::KnowTime() const {
  const Impl& m = *impl_;
  if (m.mtimeKnown || m.fd == kNoHandle) return;
  std::int64_t size = 0;
  long long mtime = 0;
  int err = 0;
  m.mtimeKnown = true;
  if (os::FileStatus(m.fd, size, mtime, err)) m.mtime = mtime;
}

void File::ReadFailed(int err) {
  // A file that failed a read is not kept open for the next open of it.
  Impl& m = *impl_;
  if (m.fd != kNoHandle) os::CloseFile(m.fd);
  m.fd = kNoHandle;
  Close();
  FileSystemError(name_, err, FileOp::kRead);
}

void File::Seek(std::int64_t pos) { pos_ = pos < 0 ? 0 : pos; }

long long File::ReadAt(void* dst, std::size_t n, std::int64_t at) {
  Impl& m = *impl_;
  if (m.part) {
    if (at >= size_) return 0;
    if (static_cast<std::int64_t>(n) > size_ - at) n = static_cast<std::size_t>(size_ - at);
    const PartFile& p = *m.part;
    if (p.scratch != kNoHandle) {
      int err = 0;
      const long long r = os::ReadAt(p.scratch, dst, n, at, size_, err);
      if (r < 0) ReadFailed(err);
      return r;
    }
    if (p.pieces.empty()) {
      p.whole->Seek(p.offset + at);
      return static_cast<long long>(p.whole->Read(dst, n));
    }
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t done = 0;
    std::size_t k = static_cast<std::size_t>(std::upper_bound(p.starts.begin(), p.starts.end(), at) - p.starts.begin()) - 1;
    while (done < n && k < p.pieces.size()) {
      const std::int64_t in = at + static_cast<std::int64_t>(done) - p.starts[k];
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(p.pieces[k].length - in, static_cast<std::int64_t>(n - done)));
      p.whole->Seek(p.pieces[k].offset + in);
      const std::size_t got = p.whole->Read(out + done, want);
      done += got;
      if (got < want) break;
      ++k;
    }
    return static_cast<long long>(done);
  }
  int err = 0;
  const long long r = os::ReadAt(m.fd, dst, n, at, size_, err);
  if (r < 0) ReadFailed(err);
  return r;
}

std::size_t File::Read(void* dst, std::size_t n) {
  Impl& m = *impl_;
  if (!m.open || pos_ >= size_ || n == 0) return 0;
  std::int64_t avail = size_ - pos_;
  if (static_cast<std::int64_t>(n) > avail) n = static_cast<std::size_t>(avail);
  auto* out = static_cast<unsigned char*>(dst);
  if (m.memory) {
    std::memcpy(out, m.memory->bytes.data() + pos_, n);
    pos_ += static_cast<std::int64_t>(n);
    return n;
  }
  std::size_t done = 0;
  while (done < n) {
    std::int64_t at = pos_;
    if (at >= m.winStart && at < m.winStart + static_cast<std::int64_t>(m.winLen)) {
      std::size_t off = static_cast<std::size_t>(at - m.winStart);
      std::size_t k = std::min(n - done, m.winLen - off);
      std::memcpy(out + done, m.window.get() + off, k);
      done += k;
      pos_ += static_cast<std::int64_t>(k);
      continue;
    }
    if (n - done >= kWindow) {
      const long long r = ReadAt(out + done, n - done, at);
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
      pos_ += r;
      continue;
    }
    if (!m.window) m.window = gKept.window ? std::move(gKept.window) : NewWindow();
    const long long r = ReadAt(m.window.get(), kWindow, at);
    m.winStart = at;
    m.winLen = static_cast<std::size_t>(r);
    if (r == 0) break;  // the file shrank while it was read
  }
  return done;
}

// A null result is no error: it also means that the range is only partly in the window, or not at
// all.
const unsigned char* File::Peek(std::int64_t pos, std::size_t n) const {
  const Impl& m = *impl_;
  if (!m.open || pos < 0 || pos + static_cast<std::int64_t>(n) > size_) return nullptr;
  if (m.memory) return reinterpret_cast<const unsigned char*>(m.memory->bytes.data()) + pos;
  if (pos < m.winStart || pos + static_cast<std::int64_t>(n) > m.winStart + static_cast<std::int64_t>(m.winLen)) return nullptr;
  return m.window.get() + (pos - m.winStart);
}

const unsigned char* File::View(std::int64_t pos, std::size_t n) {
  Impl& m = *impl_;
  if (!m.open || pos < 0 || n > kWindow || pos + static_cast<std::int64_t>(n) > size_) return nullptr;
  if (m.memory) return reinterpret_cast<const unsigned char*>(m.memory->bytes.data()) + pos;
  const auto covered = [&] { return pos >= m.winStart && pos + static_cast<std::int64_t>(n) <= m.winStart + static_cast<std::int64_t>(m.winLen); };
  if (!covered()) {
    // Load the window so that it ends at the end of the view (views are
    // mostly of a file's tail), or starts at 0 for a small file.
    std::int64_t start = pos + static_cast<std::int64_t>(n) - static_cast<std::int64_t>(kWindow);
    if (start < 0) start = 0;
    if (!m.window) m.window = gKept.window ? std::move(gKept.window) : NewWindow();
    const long long r = ReadAt(m.window.get(), kWindow, start);
    m.winStart = start;
    m.winLen = static_cast<std::size_t>(r);
    if (!covered()) return nullptr;  // the file shrank while it was read
  }
  return m.window.get() + (pos - m.winStart);
}

std::int32_t LocalDosTime(long long unixSeconds) {
  std::tm tm{};
  if (!os::LocalTime(unixSeconds, tm)) return 0;
  int year = tm.tm_year + 1900;
  if (year < 1980) return (0 << 25) | (1 << 21) | (1 << 16);  // 1-1-1980 00:00:00
  // The year field has seven bits, so 1980 + 127 is the last year. Seconds are stored halved,
  // which makes 58 the largest even value.
  if (year > 2107) {
    year = 2107;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
  }
  // 15 March 2024, 13:45:30 gives date 0x586F and time 0x6DAF, packed as 0x586F6DAF. From 2044 on
  // the top bit is set and the signed result is negative, so the packing is done unsigned.
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return static_cast<std::int32_t>((date << 16) | time);
}

bool File::DosDateTime(std::int32_t& out) const {
  const Impl& m = *impl_;
  if (!m.open) return false;
  if (m.memory || m.part) {
    out = m.memory ? m.memory->dosTime : m.part->dosTime;
    return true;
  }
  KnowTime();
  out = LocalDosTime(m.mtime);
  return true;
}

File::Time File::ModificationTime() const {
  const Impl& m = *impl_;
  Time t;
  if (!m.open) return t;
  t.known = true;
  if (m.memory || m.part) {
    t.isDos = true;
    t.dos = m.memory ? m.memory->dosTime : m.part->dosTime;
  } else {
    KnowTime();
    t.unixSeconds = m.mtime;
  }
  return t;
}

std::int32_t DosTimeOf(const File::Time& t) {
  if (!t.known) return 0;
  return t.isDos ? t.dos : LocalDosTime(t.unixSeconds);
}

// Affects the calling thread's kept file only, as gKept is per thread.
void ReleaseKeptFile() { DropKept(); }

// Replaces an entry of the same path. Open compares the string exactly, before any path
// resolution, so it must be given the same spelling.
void InstallMemoryFile(const std::string& dosPath, std::string bytes, std::int32_t dosTime) {
  MemoryFiles()[dosPath] = MemoryFile{std::move(bytes), dosTime};
}

void RemoveMemoryFiles() { MemoryFiles().clear(); }

void InstallPartFile(const std::string& dosPath, File& whole, std::int64_t offset, std::int64_t size,
                     std::int32_t dosTime) {
  PartFiles()[dosPath] = PartFile{&whole, offset, size, dosTime, {}, {}, kNoHandle};
}

ScratchFile::~ScratchFile() {
  if (handle_ != kNoHandle) os::CloseFile(handle_);
}

bool ScratchFile::Append(const void* p, std::size_t n) {
  if (failed_) return false;
  int err = 0;
  if (handle_ == kNoHandle) handle_ = os::CreateScratchFile(err);
  failed_ = handle_ == kNoHandle || !os::WriteAt(handle_, p, n, size_, err);
  if (!failed_) size_ += static_cast<std::int64_t>(n);
  return !failed_;
}

void InstallScratchFile(const std::string& dosPath, ScratchFile& scratch, std::int32_t dosTime) {
  PartFiles()[dosPath] = PartFile{nullptr, 0, scratch.size_, dosTime, {}, {}, scratch.handle_};
}

void InstallPartFile(const std::string& dosPath, File& whole, std::vector<FilePiece> pieces, std::int32_t dosTime) {
  PartFile part{&whole, 0, 0, dosTime, std::move(pieces), {}, kNoHandle};
  part.starts.reserve(part.pieces.size());
  for (const FilePiece& piece : part.pieces) {
    part.starts.push_back(part.size);
    part.size += piece.length;
  }
  PartFiles()[dosPath] = std::move(part);
}

void RemoveInstalledFile(const std::string& dosPath) {
  MemoryFiles().erase(dosPath);
  PartFiles().erase(dosPath);
}

}  // namespace arv::host
