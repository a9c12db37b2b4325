// The order of a listing (-o).
#pragma once
#include <functional>
#include <vector>

#include "catalog/archive.h"

namespace arv {

void SortEntries(Archive& archive);
// The order the exchange procedure of the listing leaves n entries in,
// compared by compare(a, b) (< 0: a sorts before b): position k shows entry
// order[k].
std::vector<u32> ExchangeOrder(std::size_t n, const std::function<int(u32, u32)>& compare);

}  // namespace arv
