// The listing filter: which entries pass the member-name patterns and the
// date, size and attribute bounds. The reader frame applies it when
// filtering on add, the report counts with it and the listing shows what
// passes.
#include "catalog/filter.h"

#include <climits>
#include <cstdlib>

namespace arv {

bool Passes(const EntryFilter& c, const CatalogEntry& e) {
  if (!c.dataFiles.Matches(e.name, e.utf8)) return false;
  if (e.time != -1) {
    // The absolute value of the packed time (a packed date past 2043 has
    // its top bit set); the most negative value is its own absolute value.
    i32 t = e.time == INT32_MIN ? e.time : std::abs(e.time);
    if (t < c.dateMin || t > c.dateMax) return false;
  }
  if (e.origSize < c.sizeMin || e.origSize > c.sizeMax) return false;
  if (!(c.attrInclude == 0xFFFF && c.attrExclude == 0 && e.attr == 0)) {
    if ((e.attr & c.attrInclude) == 0 || (e.attr & c.attrExclude) != 0) return false;
  }
  return true;
}

u32 CountPassing(const EntryFilter& filter, const Archive& archive) {
  u32 n = 0;
  for (EntryIndex i = 1; i <= archive.count; ++i)
    if (Passes(filter, archive.Entry(i))) ++n;
  return n;
}

}  // namespace arv
