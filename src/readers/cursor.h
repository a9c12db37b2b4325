// A reading position in a header held in memory (7z's end header, a RAR 5
// header, an extra area or a system use area): fields are taken one after
// another. A read that the bytes left cannot satisfy delivers zeros, moves
// to the end and marks the cursor short, so that every read after it fails
// too; the reader tests Short once where it has read what it needs.
#pragma once
#include <cstddef>
#include <string_view>

#include "common/bytes.h"

namespace arv {

class Cursor {
 public:
  Cursor() = default;
  Cursor(const u8* p, std::size_t n) : p_(p), n_(p ? n : 0) {}
  explicit Cursor(std::string_view s) : Cursor(reinterpret_cast<const u8*>(s.data()), s.size()) {}

  // A read went past the end (or the reader found the bytes unusable).
  bool Short() const { return short_; }
  void MarkShort() { short_ = true; }
  std::size_t Size() const { return n_; }
  std::size_t Left() const { return n_ - pos_; }
  bool AtEnd() const { return pos_ == n_; }
  // Bytes taken so far, and the next byte.
  std::size_t Offset() const { return pos_; }
  const u8* Here() const { return p_ + pos_; }

  u8 Byte() { return Fits(1) ? p_[pos_++] : 0; }
  u16 Le16() { return static_cast<u16>(LeN(2)); }
  u32 Le32() { return static_cast<u32>(LeN(4)); }
  u64 Le64() { return LeN(8); }
  u16 Be16() { return Fits(2) ? arv::Be16(Advance(2)) : 0; }
  u32 Be32() { return Fits(4) ? arv::Be32(Advance(4)) : 0; }
  // A little-endian value of 0 to 8 bytes.
  u64 LeN(int bytes) {
    if (!Fits(static_cast<std::size_t>(bytes))) return 0;
    const u8* b = Advance(static_cast<std::size_t>(bytes));
    u64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  // The next n bytes, or null when fewer are left.
  const u8* Take(u64 n) { return Fits(n) ? Advance(static_cast<std::size_t>(n)) : nullptr; }
  std::string_view Text(u64 n) {
    const u8* p = Take(n);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string_view();
  }
  void Skip(u64 n) { Take(n); }
  // A cursor over the next n bytes, short itself when they are not there.
  Cursor Sub(u64 n) {
    const u8* p = Take(n);
    Cursor c(p, p ? static_cast<std::size_t>(n) : 0);
    c.short_ = p == nullptr;
    return c;
  }

 private:
  bool Fits(u64 n) {
    if (n <= Left()) return true;
    short_ = true;
    pos_ = n_;
    return false;
  }
  const u8* Advance(std::size_t n) {
    const u8* p = p_ + pos_;
    pos_ += n;
    return p;
  }

  const u8* p_ = nullptr;
  std::size_t n_ = 0, pos_ = 0;
  bool short_ = false;
};

// The tagged sub-records of a header area (ZIP extra fields, LHA extended
// headers, Rock Ridge entries, RAR 5 extra records) are walked by one loop
// per format, which hands each record to the row of its tag: the least
// data its decoder needs, and the decoder, which reads the record's data
// into what the walk gathers.
template <class Tag, class Out>
struct SubRecord {
  Tag tag;
  std::size_t minLength;
  void (*decode)(Cursor& data, Out& out);
};

// Decodes one record by its row; a tag the table does not hold, or a record
// shorter than its row needs, is passed over (false).
template <class Tag, class Out, std::size_t N>
bool DecodeSubRecord(const SubRecord<Tag, Out> (&table)[N], Tag tag, Cursor data, Out& out) {
  for (const SubRecord<Tag, Out>& row : table) {
    if (!(row.tag == tag)) continue;
    if (data.Left() < row.minLength) return false;
    row.decode(data, out);
    return true;
  }
  return false;
}

}  // namespace arv
