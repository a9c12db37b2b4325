// Look-ahead: while the program lists one file of a directory, worker
// threads do the program's work on the next few files it will list: open
// them and read what the program's job reads of them (identification and
// the archive's directory). A disk then serves several requests at once,
// and from the page cache the reading runs beside the listing. The
// program, at a file a worker is still at, does the next file no worker
// has taken, as a worker would, rather than sleep until it is done. Everything
// the program prints is decided on its own thread, in its own order: a
// worker only hands over what its job made of a file, and a file the job
// hands back (see HandBack) is done by the program itself, as without
// look-ahead.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/handle.h"

#ifndef ARV_LOOKAHEAD_WORKERS
#define ARV_LOOKAHEAD_WORKERS 4
#endif

namespace arv::host {

class FoundList;

// Bytes a file's window holds.
constexpr std::size_t kFileWindow = 16384;
// Worker threads, started at the first directory with files to read ahead.
constexpr int kLookAheadWorkers = ARV_LOOKAHEAD_WORKERS;
// How many files past the one being listed may be done ahead. Workers
// that run out of room sleep until the program has used half of it, so
// that they are woken once per half, not once per file.
#ifndef ARV_LOOKAHEAD_DEPTH
#define ARV_LOOKAHEAD_DEPTH 64
#endif
constexpr std::size_t kLookAheadDepth = ARV_LOOKAHEAD_DEPTH;

// What a job made of one file; the program's own type derives from it.
class Prepared {
 public:
  virtual ~Prepared() = default;
};

// The program's work on one file, on a worker thread: dosPath is the
// file's DOS path, which opens the file found (through the worker's own
// record of it: see LastFoundEntry); reuse is an object the program gave
// back (Recycle), or null. A job returns its result, or null (or throws
// HandBack) for a file the program must do itself.
using PrepareJob = std::function<std::unique_ptr<Prepared>(const std::string& dosPath, std::unique_ptr<Prepared> reuse)>;

// Thrown on a worker where the program's thread must do the file itself:
// an error that the program reports (and that may end the run), output,
// or more memory than a file read ahead may hold.
struct HandBack {};

// Whether this thread is a look-ahead worker.
bool OnLookAheadWorker();

class LookAhead;

// Whether look-ahead may run at all (ARVLOOKAHEAD=0 turns it off).
bool LookAheadEnabled();

// The files of one listing: the entries of the open directory dir (DOS
// path dosDir, host path hostDir) in list whose flag in wanted is set are the files the
// program will list, in its order. Returns nullptr when look-ahead is off
// (ARVLOOKAHEAD=0, no workers, a host without it) or there are fewer than
// two files. dir is duplicated; the list is shared, not copied.
std::shared_ptr<LookAhead> StartLookAhead(OsHandle dir, const std::string& dosDir, const std::string& hostDir,
                                          std::shared_ptr<const FoundList> list, const std::vector<bool>& wanted,
                                          PrepareJob job);
// The program has reached entry index: workers may run up to the depth
// past it, and results for earlier entries are dropped.
void LookAheadReached(LookAhead& la, std::size_t index);
// Ends the look-ahead of a listing the program has finished with.
void StopLookAhead(const std::shared_ptr<LookAhead>& la);
// The result for entry index (waiting for a worker that is at it), or null
// when the program must do the file itself.
std::unique_ptr<Prepared> TakeLookedAhead(LookAhead& la, std::size_t index);
// Gives a result back once the program is done with it, for a job to reuse.
void Recycle(std::unique_ptr<Prepared> done);
// At the run's end: no worker takes another file, and those inside a job
// (which reads the program's settings) have left it when this returns.
void EndLookAhead();

}  // namespace arv::host
