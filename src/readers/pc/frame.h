// The one interface directory readers use: binary reads and positioning on
// the archive file (through the host's buffered window), name helpers, and
// the Catalog they report to. Reading past the end is no error: missing
// bytes read as 0, and a position beyond the end delivers nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace arv {

class ReaderFrame {
 public:
  explicit ReaderFrame(Catalog& catalog) : cat(catalog) {}

  u8 ReadByte();
  u16 ReadWord();
  i32 ReadLong();
  u16 ReadWordBE();
  i32 ReadLongBE();
  // Bytes up to and including the first NUL (kept as the last character),
  // at most 255.
  std::string ReadZString();
  // Bytes up to the first CR or LF (not kept), at most 254.
  std::string ReadLine();
  // Reads n bytes into buf; the bytes that could not be read are 0.
  std::size_t ReadBlock(void* buf, std::size_t n);
  // Offset at which s next occurs from the current position (the file is
  // left just after it), or 0 when it does not occur.
  i32 FindString(std::string_view s);

  // Positions are 64-bit so that sums of sizes taken from a file cannot
  // overflow; a position before the start of the file counts as beyond its
  // end (nothing more is read there).
  void SeekData(std::int64_t n) { SeekTo(cat.dataOffset + n); }
  void SeekTo(std::int64_t p);
  void SeekBy(std::int64_t d) { SeekTo(pos_ + d); }
  void SeekEnd() { SeekTo(FileSize()); }
  bool AtEnd() const { return pos_ >= size_; }
  std::int64_t FilePosition() const { return pos_; }
  i32 FileSize() const { return static_cast<i32>(size_); }

  void SetArchiver(const std::string& text, u16 code);
  bool ViewComments() const { return cat.TestFlags(optViewComments); }
  // One byte of archive comment, for the comment buffer.
  void AddComment(u8 b);

  Catalog& cat;

 private:
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;

 public:
  // Binds the frame to the Catalog's open file (done by the dispatcher).
  void Attach();
};

// "v" major "." minor from a version byte (0x21 gives v2.1).
std::string VersionText(u8 b);

// The attribute bits of a Unix mode, as the tar format's modes are read:
// owner read gives readable, owner write clear read-only, owner execute
// executable.
u16 UnixModeAttributes(u32 mode);

}  // namespace arv
