// Which catalog entries a listing shows: the member-name patterns and the
// date, size and attribute bounds the switches set.
#pragma once
#include "catalog/catalog.h"

namespace arv {

bool Passes(const Catalog& catalog, u16 index);
u16 CountPassing(const Catalog& catalog);

}  // namespace arv
