// The order of a listing (-o): the entries' slots rearranged by one key.
#include "listing/order.h"

#include <vector>

#include "common/settings.h"
#include "common/text.h"

namespace arv {

namespace {

// The key of one entry, computed once: the exchange procedure below makes
// about count * count / 2 comparisons.
struct SortKey {
  const std::string* text = nullptr;  // n, p
  std::string ext;                    // e
  i64 number = 0;                     // o, a, d
  double ratio = 0;                   // r
  bool hasRatio = false;
};

SortKey MakeKey(char key, const CatalogEntry& e) {
  SortKey k;
  switch (key) {
    case 'n': k.text = &e.name; break;
    case 'p': k.text = &e.path; break;
    case 'e': k.ext = ExtFirstKey(e.name); break;
    case 'o': k.number = e.origSize; break;
    case 'a': k.number = e.packedSize; break;
    case 'd': k.number = e.time; break;
    case 'r':
      // Entries without an original size have no ratio: they sort before
      // every entry that has one, so the order stays total.
      k.hasRatio = e.origSize != 0;
      if (k.hasRatio) k.ratio = static_cast<double>(e.packedSize) / e.origSize;
      break;
  }
  return k;
}

int CompareKeys(char key, const SortKey& a, const SortKey& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (key) {
    case 'n':
    case 'p': return a.text->compare(*b.text);
    case 'e': return a.ext.compare(b.ext);
    case 'o':
    case 'a':
    case 'd': return cmp(a.number, b.number);
    case 'r': return a.hasRatio && b.hasRatio ? cmp(a.ratio, b.ratio) : cmp(a.hasRatio, b.hasRatio);
  }
  return 0;
}

}  // namespace

void SortEntries(Archive& c) {
  const Settings& settings = CurrentSettings();
  if (c.count <= 1 || settings.orderKey == 0) return;
  const char key = settings.orderKey;
  const bool reverse = settings.orderReverse;
  std::vector<SortKey> keys;
  keys.reserve(c.count);
  for (u16 i = 1; i <= c.count; ++i) keys.push_back(MakeKey(key, c.Entry(i)));
  // The listing's exchange order: for each i, every j up to i. Entries with
  // equal keys come out as this procedure leaves them.
  for (u16 i = 0; i < c.count; ++i) {
    for (u16 j = 0; j <= i; ++j) {
      int r = CompareKeys(key, keys[i], keys[j]);
      if (reverse ? r > 0 : r < 0) {
        std::swap(keys[i], keys[j]);
        c.SwapEntries(static_cast<u16>(i + 1), static_cast<u16>(j + 1));
      }
    }
  }
}

}  // namespace arv
