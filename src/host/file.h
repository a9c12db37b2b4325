// Read-only, byte-addressed access to one file, through a buffered window
// (no system call per value read). A file can also be backed by bytes in
// memory, so tests and fuzz targets feed the readers without a disk file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// Unix seconds to a local DOS packed date/time, clamped to 1980..2107.
std::int32_t LocalDosTime(long long unixSeconds);
// A file's time as a DOS packed date/time; 0 when it was not known.
std::int32_t DosTimeOf(const File::Time& t);

}  // namespace arv::host
