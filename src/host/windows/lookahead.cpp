// Look-ahead is not built for Windows: the system gives no cheap way to
// tell a read from the cache from one that waits for the disk, which is
// what starts it, and its own read-ahead serves the sequential case. Every
// file is opened and read by the program itself.
#include "host/lookahead.h"

namespace arv::host {

class LookAhead {};

bool DiskIsCold() { return false; }
void MarkDiskCold() {}
bool LookAheadEnabled() { return false; }

std::shared_ptr<LookAhead> StartLookAhead(OsHandle, std::shared_ptr<const FoundList>, const std::vector<bool>&) {
  return nullptr;
}
void LookAheadReached(LookAhead&, std::size_t) {}
void StopLookAhead(const std::shared_ptr<LookAhead>&) {}
bool TakeLookedAhead(LookAhead&, std::size_t, OsHandle&, std::unique_ptr<unsigned char[]>&, std::size_t&) {
  return false;
}

}  // namespace arv::host
