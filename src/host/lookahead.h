// Look-ahead: while the program lists one file of a directory, worker
// threads open the next few files it will read and read their first window,
// so that a disk serves several requests at once. It starts only once a
// read has had to wait for the disk: from the page cache, threads would
// cost more than they save. Everything the program prints is
// decided on its own thread, in its own order; a worker only hands over an
// open file and the bytes at offset 0, and whatever a worker could not
// do the program does itself, as without look-ahead.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/handle.h"

#ifndef ARV_LOOKAHEAD_WORKERS
#define ARV_LOOKAHEAD_WORKERS 4
#endif

namespace arv::host {

class FoundList;

// Bytes a file's window holds, and so what a worker reads of each file.
constexpr std::size_t kFileWindow = 16384;
// Worker threads, started at the first directory with files to read ahead.
constexpr int kLookAheadWorkers = ARV_LOOKAHEAD_WORKERS;
// How many files past the one being listed may be open and read. Workers
// that run out of room sleep until the program has used half of it, so
// that they are woken once per half, not once per file.
constexpr std::size_t kLookAheadDepth = 32;

class LookAhead;

// Whether a read of this run has had to wait for the disk.
bool DiskIsCold();
void MarkDiskCold();
// Whether look-ahead may run at all (ARVLOOKAHEAD=0 turns it off).
bool LookAheadEnabled();

// The files of one listing: the entries of the open directory dir in
// list whose flag in wanted is set are the files the program will open.
// Returns nullptr when look-ahead is off (ARVLOOKAHEAD=0, no workers, a
// host without it) or there are fewer than two files to read. dir is
// duplicated; the list is shared, not copied.
std::shared_ptr<LookAhead> StartLookAhead(OsHandle dir, std::shared_ptr<const FoundList> list,
                                          const std::vector<bool>& wanted);
// The program has reached entry index: workers may run up to the depth
// past it, and files read ahead for earlier entries are closed.
void LookAheadReached(LookAhead& la, std::size_t index);
// Ends the look-ahead of a listing the program has finished with.
void StopLookAhead(const std::shared_ptr<LookAhead>& la);
// The open file and first window of entry index, if a worker opened it
// (waiting for a worker that is at it); false when the program must open
// the file itself.
bool TakeLookedAhead(LookAhead& la, std::size_t index, OsHandle& file, std::unique_ptr<unsigned char[]>& window,
                     std::size_t& length);

}  // namespace arv::host
