#include "host/lookahead.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "host/dir.h"
#include "host/file.h"

namespace arv::host {

namespace {

// A slot goes from waiting to busy (a worker took it) to ready, or to done
// straight from waiting (the program does the file itself) or from ready
// (the result was taken or dropped). Whoever moves it to done owns what it
// holds; the atomic state is all the program and the workers share for
// each file, so neither takes a lock per file.
enum SlotState : int { kWaiting, kBusy, kReady, kDone };

struct Slot {
  std::atomic<int> state{kWaiting};
  std::unique_ptr<Prepared> result;
};

thread_local bool tWorker = false;

// The program at a file a worker is still at, with no file left to do
// ahead, waits a little on the processor alone (about 6 us: most files
// take a worker less), then does the file itself: being put to sleep and
// woken costs its thread and the worker more than one small file, and the
// worker's result is given up when it comes.
constexpr int kSpinRounds = 200;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

constexpr std::size_t kFilesBeforeStart = 64;

}  // namespace

class LookAhead {
 public:
  LookAhead(int dirfd, std::string dosDir, std::string hostDir, std::shared_ptr<const FoundList> list,
            const std::vector<bool>& wanted, PrepareJob job)
      : dirfd_(dirfd), dosDir_(std::move(dosDir)), hostDir_(std::move(hostDir)), list_(std::move(list)),
        job_(std::move(job)), size_(list_->size()), slots_(new Slot[size_]) {
    for (std::size_t i = 0; i < size_; ++i)
      if (i >= wanted.size() || !wanted[i]) slots_[i].state.store(kDone, std::memory_order_relaxed);
  }
  ~LookAhead() { ::close(dirfd_); }

  // Whether a worker may take another entry now.
  bool Claimable() const {
    const std::size_t c = claim_.load();
    return !stopped_.load() && c < size_ && c < reached_.load() + kLookAheadDepth;
  }

  const int dirfd_;
  const std::string dosDir_, hostDir_;
  const std::shared_ptr<const FoundList> list_;  // not changed while it is shared
  const PrepareJob job_;
  const std::size_t size_;
  const std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> claim_{0};    // next entry a worker may take
  std::atomic<std::size_t> reached_{0};  // the entry the program is at
  std::atomic<bool> stopped_{false};
};

namespace {

// One pool for the run; it is never torn down (its threads wait for work
// until the process ends), so no exit path has to join them.
struct Pool {
  std::mutex mu;                 // current, and the workers' sleep
  std::condition_variable work;  // entries within the depth, or a new listing
  std::shared_ptr<LookAhead> current;
  std::atomic<int> idle{0};      // workers asleep on work (or about to be)
  std::atomic<int> waking{0};    // of them, those woken that have not yet run
  std::atomic<int> inJob{0};     // workers inside a job
  std::atomic<bool> ended{false};
  bool started = false;
  // Results the program gave back, for jobs to fill again (what the
  // look-ahead holds stays within its depth): a slot each, taken and put
  // with one atomic exchange, no lock.
  static constexpr std::size_t kSpares = kLookAheadDepth + kLookAheadWorkers;
  std::atomic<Prepared*> spare[kSpares] = {};
  std::atomic<std::size_t> spareHint{0};
};

Pool& ThePool() {
  static auto* p = new Pool;
  return *p;
}

// ARVLOOKAHEAD: "0" never, "1" from the first directory of two files.
const char* Setting() {
  static const char* v = std::getenv("ARVLOOKAHEAD");
  return v ? v : "";
}

void PutSpare(std::unique_ptr<Prepared> r) {
  if (!r) return;
  Pool& p = ThePool();
  const std::size_t from = p.spareHint.load(std::memory_order_relaxed);
  for (std::size_t k = 0; k < Pool::kSpares; ++k) {
    const std::size_t i = (from + k) % Pool::kSpares;
    Prepared* empty = nullptr;
    if (p.spare[i].load(std::memory_order_relaxed) == nullptr &&
        p.spare[i].compare_exchange_strong(empty, r.get(), std::memory_order_release)) {
      r.release();
      p.spareHint.store(i, std::memory_order_relaxed);
      return;
    }
  }
  // Every spare slot is full: r is destroyed.
}

std::unique_ptr<Prepared> TakeSpare() {
  Pool& p = ThePool();
  const std::size_t from = p.spareHint.load(std::memory_order_relaxed);
  for (std::size_t k = 0; k < Pool::kSpares; ++k) {
    std::atomic<Prepared*>& slot = p.spare[(from + Pool::kSpares - k) % Pool::kSpares];
    if (slot.load(std::memory_order_relaxed) == nullptr) continue;
    if (Prepared* r = slot.exchange(nullptr, std::memory_order_acquire)) return std::unique_ptr<Prepared>(r);
  }
  return nullptr;
}

// A ready slot moved to done by its owner, its result given up.
void DropIfReady(Slot& s) {
  int ready = kReady;
  if (s.state.compare_exchange_strong(ready, kDone)) PutSpare(std::move(s.result));
}

std::unique_ptr<Prepared> Fill(LookAhead& la, std::size_t i) {
  const FoundList& list = *la.list_;
  // The paths are built in place: their strings keep their room from one
  // file to the next.
  thread_local std::string dosPath, hostPath, hostName;
  std::unique_ptr<Prepared> got;
  try {
    dosPath.assign(la.dosDir_).append(list.Name(i));
    hostName.assign(list.HostName(i));
    hostPath.assign(la.hostDir_).append(hostName);
    NoteFoundOnThisThread(la.dirfd_, dosPath, hostPath, hostName, list.Size(i), list.ModificationTime(i));
    got = la.job_(dosPath, TakeSpare());
  } catch (...) {
    // HandBack, or anything else a reader met (memory, say): the program
    // does the file itself and meets it there, as without look-ahead.
    got.reset();
  }
  // The file the job kept open for a next open of it is not opened again
  // on this thread.
  ReleaseKeptFile();
  return got;
}

// The program, at an entry a worker is still at, does the next one that
// no worker has taken, as a worker would (in place of waiting, which would
// put it to sleep and cost a wake): false when there is none.
void WakeWorkers(Pool& p, std::size_t files, std::size_t perWake);

// A file that takes this long came from the disk, not the page cache: the
// files after it may too, and every worker is woken to read them side by
// side.
constexpr auto kSlowFile = std::chrono::microseconds(40);

// Fill, and the wake of the workers after a slow file.
std::unique_ptr<Prepared> FillTimed(LookAhead& la, std::size_t i) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Prepared> got = Fill(la, i);
  if (std::chrono::steady_clock::now() - start > kSlowFile) {
    const std::size_t claim = la.claim_.load();
    if (claim < la.size_) WakeWorkers(ThePool(), la.size_ - claim, 1);
  }
  return got;
}

bool HelpOnce(LookAhead& la) {
  for (;;) {
    std::size_t i = la.claim_.load();
    if (la.stopped_.load() || i >= la.size_ || i >= la.reached_.load() + kLookAheadDepth) return false;
    if (!la.claim_.compare_exchange_weak(i, i + 1)) continue;
    Slot& s = la.slots_[i];
    int waiting = kWaiting;
    if (!s.state.compare_exchange_strong(waiting, kBusy)) continue;  // not wanted
    // The program's record of the file it is at stays aside meanwhile.
    thread_local LastFound own;
    SwapLastFound(own);
    tWorker = true;
    s.result = FillTimed(la, i);
    tWorker = false;
    SwapLastFound(own);
    s.state.store(kReady);
    return true;
  }
}

// Takes entries of la until none is within the depth.
void RunBatch(LookAhead& la) {
  for (;;) {
    std::size_t i = la.claim_.load();
    if (la.stopped_.load() || i >= la.size_ || i >= la.reached_.load() + kLookAheadDepth) return;
    if (!la.claim_.compare_exchange_weak(i, i + 1)) continue;
    Slot& s = la.slots_[i];
    Pool& p = ThePool();
    p.inJob.fetch_add(1);
    if (p.ended.load()) {
      p.inJob.fetch_sub(1);
      return;
    }
    int waiting = kWaiting;
    if (!s.state.compare_exchange_strong(waiting, kBusy)) {  // not wanted, or the program has it
      p.inJob.fetch_sub(1);
      continue;
    }
    s.result = FillTimed(la, i);
    s.state.store(kReady);
    // Done for an entry the program has passed meanwhile: not needed.
    if (i < la.reached_.load()) DropIfReady(s);
    p.inJob.fetch_sub(1);
  }
}

// A worker counted idle that runs again: one wake of those counted is
// used up (a wake that finds no worker asleep is not counted twice).
void Awake(Pool& p) {
  p.idle.fetch_sub(1);
  for (int w = p.waking.load(); w > 0 && !p.waking.compare_exchange_weak(w, w - 1);) {
  }
}

void Work() {
  tWorker = true;
  Pool& p = ThePool();
  std::shared_ptr<LookAhead> la;
  for (;;) {
    if (la) {
      if (la->Claimable()) {
        RunBatch(*la);
        continue;
      }
      la.reset();  // a listing may end here, closing its directory
    }
    std::unique_lock lk(p.mu);
    for (;;) {
      // Counted as idle before looking, so that the program, which moves
      // the depth on and then looks at the count, cannot miss waking it.
      p.idle.fetch_add(1);
      if (p.current && p.current->Claimable()) {
        Awake(p);
        la = p.current;
        break;
      }
      p.work.wait(lk);
      Awake(p);
    }
    lk.unlock();
    RunBatch(*la);
  }
}

// Wakes as many sleeping workers as files to do call for: a wake costs
// both threads more than a few small files take, and the program does
// files ahead itself too (a directory of 32 files gets one worker).
constexpr std::size_t kFilesPerWake = 32;

void WakeWorkers(Pool& p, std::size_t files, std::size_t perWake = kFilesPerWake) {
  const int want = static_cast<int>(std::min<std::size_t>(kLookAheadWorkers, (files + perWake - 1) / perWake));
  // Those awake, and those woken that have not run yet, count.
  const int idle = p.idle.load(), waking = std::min(p.waking.load(), idle);
  const int n = std::min(want - (kLookAheadWorkers - idle + waking), idle - waking);
  if (n <= 0) return;
  p.waking.fetch_add(n);
  // The lock orders the wake after a worker that looked for work and found
  // none has gone to sleep (it looks and sleeps holding it).
  { std::lock_guard lk(p.mu); }
  for (int k = 0; k < n; ++k) p.work.notify_one();
}

// Whether every worker is asleep (none awake, none woken).
bool AllAsleep(Pool& p) {
  const int idle = p.idle.load();
  return idle - std::min(p.waking.load(), idle) >= kLookAheadWorkers;
}

}  // namespace

bool OnLookAheadWorker() { return tWorker; }

bool LookAheadEnabled() {
  static const bool on = kLookAheadWorkers > 0 && std::strcmp(Setting(), "0") != 0;
  return on;
}

std::shared_ptr<LookAhead> StartLookAhead(OsHandle dir, const std::string& dosDir, const std::string& hostDir,
                                          std::shared_ptr<const FoundList> list, const std::vector<bool>& wanted,
                                          PrepareJob job) {
  if (!LookAheadEnabled() || !list || !job) return nullptr;
  std::size_t files = 0;
  for (bool w : wanted) files += w;
  if (files < 2) return nullptr;
  // Starting the threads costs about what reading 64 small files ahead
  // saves: a run of fewer files is read on the program's thread alone
  // (ARVLOOKAHEAD=1 starts them at once).
  static std::size_t filesSeen = 0;
  filesSeen += files;
  if (!ThePool().started && filesSeen < kFilesBeforeStart && std::strcmp(Setting(), "1") != 0) return nullptr;
  int dup = ::fcntl(static_cast<int>(dir), F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return nullptr;
  auto la = std::make_shared<LookAhead>(dup, dosDir, hostDir, std::move(list), wanted, std::move(job));
  Pool& p = ThePool();
  {
  std::lock_guard lk(p.mu);
  if (!p.started) {
    p.started = true;
#ifdef __GLIBC__
    // Workers allocate little: an arena of their own each would hold a
    // megabyte or more of memory for that.
    ::mallopt(M_ARENA_MAX, 1);
#endif
    for (int w = 0; w < kLookAheadWorkers; ++w) std::thread(Work).detach();
  }
  p.current = la;
  }
  WakeWorkers(p, files);
  return la;
}

void LookAheadReached(LookAhead& la, std::size_t index) {
  const std::size_t from = la.reached_.load();
  if (index <= from) return;
  la.reached_.store(index);
  // Results for the entries passed are given up: a worker that finishes
  // one later sees the new mark and gives it up itself.
  for (std::size_t i = from; i < index && i < la.size_; ++i) {
    Slot& s = la.slots_[i];
    int waiting = kWaiting;
    if (!s.state.compare_exchange_strong(waiting, kDone)) DropIfReady(s);
  }
  // Wake sleeping workers only once half the room ahead is free, and only
  // where all of them ran out of room: one that is awake takes what the
  // room lets it (the program does the rest itself).
  Pool& p = ThePool();
  const std::size_t claim = la.claim_.load();
  if (AllAsleep(p) && claim < la.size_ && claim + kLookAheadDepth / 2 <= index + kLookAheadDepth)
    WakeWorkers(p, std::min(la.size_, index + kLookAheadDepth) - claim);
}

void StopLookAhead(const std::shared_ptr<LookAhead>& la) {
  if (!la) return;
  la->stopped_.store(true);
  Pool& p = ThePool();
  {
    std::lock_guard lk(p.mu);
    if (p.current == la) p.current.reset();
  }
  for (std::size_t i = 0; i < la->size_; ++i) DropIfReady(la->slots_[i]);
}

std::unique_ptr<Prepared> TakeLookedAhead(LookAhead& la, std::size_t index) {
  if (index >= la.size_) return nullptr;
  Slot& s = la.slots_[index];
  int st = kWaiting;
  if (s.state.compare_exchange_strong(st, kDone)) return nullptr;  // no worker has it: the program does it
  while (st == kBusy && HelpOnce(la)) st = s.state.load();
  for (int k = 0; k < kSpinRounds && st == kBusy; ++k) {
    Pause();
    st = s.state.load();
  }
  // Still at it: the program does the file itself (see kSpinRounds).
  if (st != kReady || !s.state.compare_exchange_strong(st, kDone)) return nullptr;
  return std::move(s.result);
}

void Recycle(std::unique_ptr<Prepared> done) { PutSpare(std::move(done)); }

void EndLookAhead() {
  Pool& p = ThePool();
  p.ended.store(true);
  {
    std::lock_guard lk(p.mu);
    if (p.current) p.current->stopped_.store(true);
    p.current.reset();
  }
  // A job ends within one file's identification and directory (files
  // that take more are handed back), so this wait is short.
  while (p.inJob.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace arv::host
