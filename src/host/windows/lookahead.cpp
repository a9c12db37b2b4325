// Look-ahead is not built for Windows: its own read-ahead serves the
// sequential case, and every file is opened and read by the program itself.
#include "host/lookahead.h"

namespace arv::host {

class LookAhead {};

bool OnLookAheadWorker() { return false; }
bool LookAheadEnabled() { return false; }

std::shared_ptr<LookAhead> StartLookAhead(OsHandle, const std::string&, const std::string&,
                                          std::shared_ptr<const FoundList>, const std::vector<bool>&, PrepareJob) {
  return nullptr;
}
void LookAheadReached(LookAhead&, std::size_t) {}
void StopLookAhead(const std::shared_ptr<LookAhead>&) {}
std::unique_ptr<Prepared> TakeLookedAhead(LookAhead&, std::size_t) { return nullptr; }
void Recycle(std::unique_ptr<Prepared>) {}
void EndLookAhead() {}

}  // namespace arv::host
