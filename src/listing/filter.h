// Which catalog entries a listing shows, and in what order.
#pragma once
#include "catalog/catalog.h"

namespace arv {

bool Passes(const Catalog& catalog, u16 index);
u16 CountPassing(const Catalog& catalog);
void SortEntries(Catalog& catalog);

}  // namespace arv
