// The order of a listing (-o): the entries rearranged by one key, in the
// order the DOS program's exchange procedure leaves them, found in
// O(n log n).
//
// That procedure takes each entry i in turn and walks the entries before
// it, exchanging whenever the one it carries sorts before the one it
// meets. The entries before i stay in key order, so entry i lands in front
// of the first entry that sorts after it; and every run of equal keys after
// that place gives its first entry to the next run: each such run turns by
// one (its first entry goes to its end). A run's final order is therefore
// its entries in the order they came, with one turn for every later entry
// whose key sorts before the run's. The turns between two arrivals are
// counted with a Fenwick tree over the arrival order, the turning is done
// on an implicit treap.
#include "listing/order.h"

#include <algorithm>
#include <vector>

#include "common/settings.h"
#include "common/text.h"

namespace arv {

namespace {

// The keys of the entries, those that take computing computed once: the
// extensions (e) and the ratios (r); names, paths and numbers are read
// from the entries themselves.
struct Keys {
  char key;
  const Archive& archive;
  std::vector<std::string> ext;
  std::vector<double> ratio;  // -1: no ratio (no original size)

  Keys(char k, const Archive& a) : key(k), archive(a) {
    if (key == 'e') {
      ext.reserve(a.count);
      for (EntryIndex i = 1; i <= a.count; ++i) ext.push_back(ExtFirstKey(a.Entry(i).name));
    } else if (key == 'r') {
      ratio.reserve(a.count);
      for (EntryIndex i = 1; i <= a.count; ++i) {
        const CatalogEntry& e = a.Entry(i);
        // Entries without an original size have no ratio: they sort before
        // every entry that has one, so the order stays total.
        ratio.push_back(e.origSize != 0 ? static_cast<double>(e.packedSize) / e.origSize : -1.0);
      }
    }
  }

  int Compare(u32 a, u32 b) const {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const CatalogEntry& x = archive.Entry(a + 1);
    const CatalogEntry& y = archive.Entry(b + 1);
    switch (key) {
      case 'n': return x.name.compare(y.name);
      case 'p': return x.path.compare(y.path);
      case 'e': return ext[a].compare(ext[b]);
      case 'o': return cmp(x.origSize, y.origSize);
      case 'a': return cmp(x.packedSize, y.packedSize);
      case 'd': return cmp(x.time, y.time);
      case 'r': {
        const bool hx = ratio[a] >= 0, hy = ratio[b] >= 0;
        return hx && hy ? cmp(ratio[a], ratio[b]) : cmp(hx, hy);
      }
    }
    return 0;
  }
};

// Counts of marked arrivals, by arrival number.
class Fenwick {
 public:
  explicit Fenwick(std::size_t n) : tree_(n + 1, 0) {}
  void Mark(std::size_t i) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Marked arrivals before i.
  u32 Before(std::size_t i) const {
    u32 s = 0;
    for (; i > 0; i -= i & (~i + 1)) s += tree_[i];
    return s;
  }

 private:
  std::vector<u32> tree_;
};

// A sequence that takes entries at its end and turns (its first to its
// end) in O(log n) each: an implicit treap.
class Turnable {
 public:
  void Append(u32 value) {
    nodes_.push_back(Node{value, NextPriority(), kNone, kNone, 1});
    root_ = Merge(root_, static_cast<u32>(nodes_.size() - 1));
  }
  // Moves the first r entries to the end.
  void Turn(u32 r) {
    if (root_ == kNone || r == 0) return;
    u32 left, right;
    Split(root_, r, left, right);
    root_ = Merge(right, left);
  }
  u32 Size() const { return SizeOf(root_); }
  // The entries in order, appended to out.
  void AppendTo(std::vector<u32>& out) const {
    std::vector<u32> stack;
    for (u32 n = root_; n != kNone || !stack.empty();) {
      if (n != kNone) {
        stack.push_back(n);
        n = nodes_[n].left;
      } else {
        n = stack.back();
        stack.pop_back();
        out.push_back(nodes_[n].value);
        n = nodes_[n].right;
      }
    }
  }

 private:
  static constexpr u32 kNone = 0xFFFFFFFFu;
  struct Node {
    u32 value, priority, left, right, size;
  };
  u32 SizeOf(u32 n) const { return n == kNone ? 0 : nodes_[n].size; }
  void Update(u32 n) { nodes_[n].size = 1 + SizeOf(nodes_[n].left) + SizeOf(nodes_[n].right); }
  u32 NextPriority() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }
  // Recursion depth is the treap's height: O(log n) with random
  // priorities.
  u32 Merge(u32 a, u32 b) {
    if (a == kNone) return b;
    if (b == kNone) return a;
    if (nodes_[a].priority > nodes_[b].priority) {
      nodes_[a].right = Merge(nodes_[a].right, b);
      Update(a);
      return a;
    }
    nodes_[b].left = Merge(a, nodes_[b].left);
    Update(b);
    return b;
  }
  // The first k entries of n into left, the rest into right.
  void Split(u32 n, u32 k, u32& left, u32& right) {
    if (n == kNone) {
      left = right = kNone;
      return;
    }
    if (SizeOf(nodes_[n].left) < k) {
      Split(nodes_[n].right, k - SizeOf(nodes_[n].left) - 1, nodes_[n].right, right);
      left = n;
    } else {
      Split(nodes_[n].left, k, left, nodes_[n].left);
      right = n;
    }
    Update(n);
  }

  std::vector<Node> nodes_;
  u32 root_ = kNone;
  u32 seed_ = 2463534242u;
};

}  // namespace

std::vector<u32> ExchangeOrder(std::size_t n, const std::function<int(u32, u32)>& compare) {
  std::vector<u32> byKey(n);
  for (u32 i = 0; i < n; ++i) byKey[i] = i;
  // Runs of equal keys, each in arrival order.
  std::stable_sort(byKey.begin(), byKey.end(), [&](u32 a, u32 b) { return compare(a, b) < 0; });
  std::vector<u32> order;
  order.reserve(n);
  Fenwick earlier(n);  // arrivals whose keys sort before the run's
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && compare(byKey[start], byKey[end]) == 0) ++end;
    Turnable run;
    for (std::size_t k = start; k < end; ++k) {
      run.Append(byKey[k]);
      // The turns until the next entry of the run arrives (or the end).
      const std::size_t until = k + 1 < end ? byKey[k + 1] : n;
      const u32 turns = earlier.Before(until) - earlier.Before(byKey[k] + 1);
      run.Turn(turns % run.Size());
    }
    run.AppendTo(order);
    for (std::size_t k = start; k < end; ++k) earlier.Mark(byKey[k]);
    start = end;
  }
  return order;
}

void SortEntries(Archive& c) {
  const Settings& settings = CurrentSettings();
  if (c.count <= 1 || settings.orderKey == 0) return;
  const bool reverse = settings.orderReverse;
  const Keys keys(settings.orderKey, c);
  std::vector<u32> order = ExchangeOrder(c.count, [&](u32 a, u32 b) {
    const int r = keys.Compare(a, b);
    return reverse ? -r : r;
  });
  c.Reorder(order);
}

}  // namespace arv
