// Formats that compress several members together (CAB folders, 7z solid
// blocks) know the packed size of the block only. Each member is given the
// part of it that its original size takes of the block's, so that the
// archived sizes of a block's members add up to its packed size and each
// member shows the ratio of its block.
#pragma once
#include <cstdint>

namespace arv {

class BlockShares {
 public:
  BlockShares() = default;
  BlockShares(std::int64_t packed, std::int64_t orig) : packed_(packed), orig_(orig) {}

  // The share of the next member of the block, of `size` original bytes.
  // Shares are rounded on the running sums, so that they add up exactly;
  // but a member with data gets at least one byte (a packed size of 0 with
  // an original size reads as damage), and the bytes so given are taken
  // from the members after it where they have them. Members beyond what the
  // block says it holds (a damaged directory) get their own size.
  std::int64_t Next(std::int64_t size) {
    if (size <= 0) return 0;
    if (packed_ < 0 || orig_ <= 0 || listed_ < 0 || size > orig_ || listed_ > orig_ - size) return size;
    listed_ += size;
    using Wide = unsigned __int128;
    const auto due = static_cast<std::int64_t>(static_cast<Wide>(packed_) * static_cast<Wide>(listed_) /
                                               static_cast<Wide>(orig_));
    std::int64_t share = due - given_;
    if (share < 1) share = 1;
    given_ += share;
    return share;
  }

 private:
  std::int64_t packed_ = 0, orig_ = 0;
  std::int64_t listed_ = 0, given_ = 0;
};

}  // namespace arv
