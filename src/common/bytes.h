// Unsigned fields of stored headers: little- and big-endian values of 16,
// 32 and 64 bits at a byte address. Every format's fields are read through
// these; a field the format defines as signed is converted where it is read.
#pragma once
#include "common/types.h"

namespace arv {

constexpr u16 Le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
constexpr u32 Le32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}
constexpr u64 Le64(const u8* p) { return Le32(p) | (u64{Le32(p + 4)} << 32); }

constexpr u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
constexpr u32 Be32(const u8* p) {
  return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) |
         static_cast<u32>(p[3]);
}
constexpr u64 Be64(const u8* p) { return (u64{Be32(p)} << 32) | Be32(p + 4); }

// Whether the n bytes at p are all 0.
constexpr bool IsZeros(const u8* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// A DOS packed date/time stored with its time word first (ARC, ZOO, LBR,
// CP-Shrink): the date becomes the high half.
constexpr u32 SwapWords(u32 v) { return (v << 16) | (v >> 16); }

}  // namespace arv
