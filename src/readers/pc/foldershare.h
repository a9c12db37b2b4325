// Formats that compress several members together (CAB folders, 7z solid
// blocks) know the packed size of the block only. Each member is given the
// part of it that its original size takes of the block's, so that the
// archived sizes of the members add up to the block's packed size and the
// ratio of every member is that of its block.
#pragma once
#include <cstdint>

namespace arv {

// The share of a block of `packed` bytes (holding `orig` original bytes)
// that falls to the member whose original bytes run from `before` to
// `before` + `size` within the block. Cumulative rounding makes the shares
// add up exactly; a member with data gets at least one byte (a packed size
// of 0 with an original size would read as damage). Values that do not fit
// the block (a damaged directory) give the member's own size.
inline std::int64_t BlockShare(std::int64_t packed, std::int64_t orig, std::int64_t before, std::int64_t size) {
  if (size <= 0) return 0;
  if (packed < 0 || orig <= 0 || before < 0 || size > orig || before > orig - size) return size;
  using Wide = unsigned __int128;
  auto upTo = [&](std::int64_t at) {
    return static_cast<std::int64_t>(static_cast<Wide>(packed) * static_cast<Wide>(at) / static_cast<Wide>(orig));
  };
  std::int64_t share = upTo(before + size) - upTo(before);
  return share > 0 ? share : 1;
}

}  // namespace arv
