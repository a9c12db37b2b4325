// Which entries a listing shows: the member-name patterns and the date,
// size and attribute bounds the switches set.
#pragma once
#include "catalog/archive.h"
#include "common/settings.h"

namespace arv {

bool Passes(const EntryFilter& filter, const CatalogEntry& entry);
u32 CountPassing(const EntryFilter& filter, const Archive& archive);

}  // namespace arv
