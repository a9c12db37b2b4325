#include "host/lookahead.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/dir.h"

namespace arv::host {

namespace {

enum class SlotState : unsigned char { kWaiting, kBusy, kReady, kDone };

struct Slot {
  SlotState state = SlotState::kWaiting;
  int fd = -1;
  std::unique_ptr<unsigned char[]> window;
  std::size_t length = 0;
};

}  // namespace

class LookAhead {
 public:
  LookAhead(int dirfd, std::shared_ptr<const FoundList> list, const std::vector<bool>& wanted)
      : dirfd_(dirfd), list_(std::move(list)), slots_(list_->size()) {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (i >= wanted.size() || !wanted[i]) slots_[i].state = SlotState::kDone;
  }
  ~LookAhead() {
    for (Slot& s : slots_)
      if (s.fd >= 0) ::close(s.fd);
    ::close(dirfd_);
  }

  int dirfd_;
  std::shared_ptr<const FoundList> list_;  // not changed while it is shared
  std::vector<Slot> slots_;
  std::size_t claim_ = 0;    // next entry a worker may take
  std::size_t reached_ = 0;  // the entry the program is at
};

namespace {

// One pool for the run; it is never torn down (its threads wait for work
// until the process ends), so no exit path has to join them.
struct Pool {
  std::mutex mu;
  std::condition_variable work;  // a batch has entries within the depth
  std::condition_variable ready; // a slot the program waits for is filled
  std::shared_ptr<LookAhead> current;
  bool started = false;
  int idle = 0;  // workers asleep on work
};

Pool& ThePool() {
  static auto* p = new Pool;
  return *p;
}

// ARVLOOKAHEAD: "0" never, "1" from the first directory (for file systems
// that cannot tell whether data is cached), otherwise from the first read
// that waits for the disk.
const char* Setting() {
  static const char* v = std::getenv("ARVLOOKAHEAD");
  return v ? v : "";
}

bool gCold = std::strcmp(Setting(), "1") == 0;

// Under the pool's lock: the next entry a worker should read, or npos.
std::size_t NextClaim(LookAhead& la) {
  while (la.claim_ < la.slots_.size() && la.slots_[la.claim_].state != SlotState::kWaiting) ++la.claim_;
  if (la.claim_ >= la.slots_.size() || la.claim_ >= la.reached_ + kLookAheadDepth) return std::string::npos;
  return la.claim_;
}

void Fill(LookAhead& la, std::size_t i, Slot& s) {
  const std::string name(la.list_->HostName(i));
  int fd = ::openat(la.dirfd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;  // the program opens it and reports what it finds
  auto window = std::unique_ptr<unsigned char[]>(new unsigned char[kFileWindow]);
  ssize_t r;
  do r = ::pread(fd, window.get(), kFileWindow, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    ::close(fd);
    return;
  }
  const long long size = la.list_->Size(i);
  if (size > static_cast<long long>(kFileWindow)) {
    // Directories at the end (ZIP) and headers after the first window (tar)
    // are read next: start the disk on them.
    constexpr long long kSpan = 65536;
    ::posix_fadvise(fd, static_cast<off_t>(kFileWindow), kSpan, POSIX_FADV_WILLNEED);
    if (size > kSpan) ::posix_fadvise(fd, static_cast<off_t>(size - kSpan), kSpan, POSIX_FADV_WILLNEED);
  }
  s.fd = fd;
  s.window = std::move(window);
  s.length = static_cast<std::size_t>(r);
}

void Work() {
  Pool& p = ThePool();
  std::unique_lock lk(p.mu);
  for (;;) {
    std::size_t i = std::string::npos;
    while (!p.current || (i = NextClaim(*p.current)) == std::string::npos) {
      ++p.idle;
      p.work.wait(lk);
      --p.idle;
    }
    std::shared_ptr<LookAhead> la = p.current;
    la->claim_ = i + 1;
    Slot& s = la->slots_[i];
    s.state = SlotState::kBusy;
    lk.unlock();
    Slot got;
    Fill(*la, i, got);
    lk.lock();
    s.fd = got.fd;
    s.window = std::move(got.window);
    s.length = got.length;
    s.state = SlotState::kReady;
    // Read for an entry the program has already passed: not needed.
    if (i < la->reached_ && s.fd >= 0) {
      ::close(s.fd);
      s.fd = -1;
      s.window.reset();
      s.state = SlotState::kDone;
    }
    p.ready.notify_all();
    lk.unlock();
    la.reset();  // a batch may end here, closing its directory
    lk.lock();
  }
}

}  // namespace

bool DiskIsCold() { return gCold; }
void MarkDiskCold() { gCold = true; }

bool LookAheadEnabled() {
  static const bool on = kLookAheadWorkers > 0 && std::strcmp(Setting(), "0") != 0;
  return on;
}

std::shared_ptr<LookAhead> StartLookAhead(OsHandle dir, std::shared_ptr<const FoundList> list,
                                          const std::vector<bool>& wanted) {
  if (!LookAheadEnabled() || !list) return nullptr;
  std::size_t files = 0;
  for (bool w : wanted) files += w;
  if (files < 2) return nullptr;
  int dup = ::fcntl(static_cast<int>(dir), F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return nullptr;
  auto la = std::make_shared<LookAhead>(dup, std::move(list), wanted);
  Pool& p = ThePool();
  std::lock_guard lk(p.mu);
  if (!p.started) {
    p.started = true;
#ifdef __GLIBC__
    // Workers allocate only their windows: an arena of their own each would
    // hold a megabyte or more of memory for that.
    ::mallopt(M_ARENA_MAX, 1);
#endif
    for (int w = 0; w < kLookAheadWorkers; ++w) std::thread(Work).detach();
  }
  p.current = la;
  p.work.notify_all();
  return la;
}

void LookAheadReached(LookAhead& la, std::size_t index) {
  Pool& p = ThePool();
  std::lock_guard lk(p.mu);
  for (std::size_t i = la.reached_; i < index && i < la.slots_.size(); ++i) {
    Slot& s = la.slots_[i];
    if (s.state == SlotState::kReady) {
      if (s.fd >= 0) ::close(s.fd);
      s.fd = -1;
      s.window.reset();
      s.state = SlotState::kDone;
    } else if (s.state == SlotState::kWaiting) {
      s.state = SlotState::kDone;
    }
  }
  if (index > la.reached_) la.reached_ = index;
  // Wake sleeping workers only once half the room ahead is free.
  if (p.idle > 0 && la.claim_ < la.slots_.size() && la.claim_ + kLookAheadDepth / 2 <= la.reached_ + kLookAheadDepth)
    p.work.notify_all();
}

void StopLookAhead(const std::shared_ptr<LookAhead>& la) {
  if (!la) return;
  Pool& p = ThePool();
  std::lock_guard lk(p.mu);
  if (p.current == la) p.current.reset();
}

bool TakeLookedAhead(LookAhead& la, std::size_t index, OsHandle& fd, std::unique_ptr<unsigned char[]>& window,
                     std::size_t& length) {
  if (index >= la.slots_.size()) return false;
  Pool& p = ThePool();
  std::unique_lock lk(p.mu);
  Slot& s = la.slots_[index];
  if (s.state == SlotState::kWaiting) {
    s.state = SlotState::kDone;  // no worker has it: the program opens it
    return false;
  }
  p.ready.wait(lk, [&] { return s.state != SlotState::kBusy; });
  if (s.state != SlotState::kReady || s.fd < 0) {
    s.state = SlotState::kDone;
    return false;
  }
  fd = s.fd;
  window = std::move(s.window);
  length = s.length;
  s.fd = -1;
  s.state = SlotState::kDone;
  return true;
}

}  // namespace arv::host
