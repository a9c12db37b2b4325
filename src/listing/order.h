// The order of a listing (-o).
#pragma once
#include "catalog/archive.h"

namespace arv {

void SortEntries(Archive& archive);

}  // namespace arv
