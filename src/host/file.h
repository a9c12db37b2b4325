// Read-only, byte-addressed access to one file, through a buffered window
// (no system call per value read). A file can also be backed by bytes in
// memory, so tests and fuzz targets feed the readers without a disk file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace arv::host {

class File {
 public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens the file a DOS path names. A failure throws FileError (see
  // console.h), as does a failed read later.
  void Open(const std::string& dosPath);
  // The same, except that a file the user may not read is no such error:
  // false.
  bool OpenUnlessDenied(const std::string& dosPath);
  void Close();
  bool IsOpen() const;

  // Reads up to n bytes at the current position and advances by the count
  // delivered: fewer at the end of the file, none beyond it.
  std::size_t Read(void* dst, std::size_t n);
  // n bytes at pos in place, without a copy, when they lie within the file
  // and fit the window (16 KB); else nullptr. The view lasts until the next
  // read, view or close.
  const unsigned char* View(std::int64_t pos, std::size_t n);
  // n bytes at pos in place when the window (or a memory file) already
  // holds them; else nullptr, and nothing is read. Lasts as View does.
  const unsigned char* Peek(std::int64_t pos, std::size_t n) const;
  // Positions may lie beyond the end; reads there deliver nothing.
  void Seek(std::int64_t pos);
  std::int64_t Position() const { return pos_; }
  std::int64_t Size() const { return size_; }
  // The modification time as a DOS packed date/time in local time; false
  // when the system cannot tell.
  bool DosDateTime(std::int32_t& out) const;
  // The same kept as the system gives it, for turning into a DOS date only
  // where one is shown (the zone rules cost more than reading a header).
  struct Time {
    bool known = false;
    bool isDos = false;  // a memory file's DOS date/time, in dos
    long long unixSeconds = 0;
    std::int32_t dos = 0;
  };
  Time ModificationTime() const;
  const std::string& Name() const { return name_; }

 private:
  struct Impl;
  int OpenOrError(const std::string& dosPath, bool deniedIsNoError);
  bool ReadFirstWindow();
  void KnowTime() const;
  [[noreturn]] void ReadFailed(int err);
  // Up to n bytes at at of the disk file or the part, for the window.
  long long ReadAt(void* dst, std::size_t n, std::int64_t at);
  std::unique_ptr<Impl> impl_;
  std::string name_;
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
};

// Closes the file a Close keeps open for the next Open of the same file
// (on Windows an open file keeps its directory from being removed).
void ReleaseKeptFile();

// Files held in memory under a DOS path; Open finds them before the disk.
void InstallMemoryFile(const std::string& dosPath, std::string bytes, std::int32_t dosTime = 0);
void RemoveMemoryFiles();
// A run of bytes of a file.
struct FilePiece {
  std::int64_t offset = 0, length = 0;
};
// A file whose bytes are size bytes of whole from offset (a member stored
// in an archive), under a DOS path that Open finds before the disk; whole
// stays open while it is installed. Read errors of whole are its own.
// These belong to the program's thread.
void InstallPartFile(const std::string& dosPath, File& whole, std::int64_t offset, std::int64_t size,
                     std::int32_t dosTime);
// The same for a member whose bytes are pieces of whole, one after the
// other (a file of a disk image, cluster by cluster).
void InstallPartFile(const std::string& dosPath, File& whole, std::vector<FilePiece> pieces, std::int32_t dosTime);
// Bytes written once and then read as a file (a decoded member too large
// to keep in memory): a temporary file of the host's that no name reaches,
// gone with the object.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // Adds n bytes at the end; false where the host gives no such file or a
  // write fails (a full disk), and every call after it.
  bool Append(const void* p, std::size_t n);
  std::int64_t Size() const { return size_; }

 private:
  friend void InstallScratchFile(const std::string&, ScratchFile&, std::int32_t);
  std::intptr_t handle_ = -1;
  std::int64_t size_ = 0;
  bool failed_ = false;
};
// The scratch file's bytes as a file under a DOS path, as InstallPartFile.
void InstallScratchFile(const std::string& dosPath, ScratchFile& scratch, std::int32_t dosTime);
// Removes a memory or part file.
void RemoveInstalledFile(const std::string& dosPath);

// Unix seconds to a local DOS packed date/time, clamped to 1980..2107.
std::int32_t LocalDosTime(long long unixSeconds);
// A file's time as a DOS packed date/time; 0 when it was not known.
std::int32_t DosTimeOf(const File::Time& t);

}  // namespace arv::host
