// The order of a listing (-o).
#pragma once
#include "catalog/catalog.h"

namespace arv {

void SortEntries(Catalog& catalog);

}  // namespace arv
