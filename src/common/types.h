// Fixed-width integer names used throughout, and the string limits of the
// DOS program: names and paths are raw code-page 437 bytes in std::string.
#pragma once
#include <cstdint>
#include <string>

namespace arv {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

constexpr std::size_t kMaxString = 255;  // length-prefixed string capacity
// Member names and paths are kept whole up to these lengths each: the long
// names of today's archives fit, and DOS-era names never reach them.
constexpr std::size_t kMaxName = 1023;  // member name part
constexpr std::size_t kMaxPath = 1023;  // member directory part
// A member's whole name as a reader passes it, path and name together.
constexpr std::size_t kMaxMemberName = kMaxPath + kMaxName;

// Cut s to at most n bytes, as a fixed-capacity string assignment does.
inline std::string Cut(std::string s, std::size_t n = kMaxString) {
  if (s.size() > n) s.resize(n);
  return s;
}

// Append t to s, dropping what would go beyond the string capacity.
inline void AppendCut(std::string& s, const std::string& t, std::size_t n = kMaxString) {
  if (s.size() >= n) return;
  s.append(t, 0, n - s.size());
}

}  // namespace arv
