// The run's counters, and what the summary and the exit code keep of the
// last file examined.
#pragma once
#include "catalog/archive.h"

namespace arv {

struct RunTotals {
  // 32 bits wide: a search over a whole collection examines more than
  // 65535 files.
  u32 filesExamined = 0;
  u32 archivesFound = 0;  // identified as archives, for the progress line
  u32 filesFound = 0;     // files reported (those -ms keeps)
  u32 matchCount = 0;     // matching members in them
  // The result code of the last file that set one (a file that is not
  // identified leaves it as it was).
  u16 resultCode = 0;
  // A file or directory was left unread: permission denied, or a file that
  // could not be opened or read (it vanished, a read failed).
  bool unreadSeen = false;
  // The last archive's status and damage, for -ra and the summary.
  StatusSet lastStatus;
  bool lastDamaged = false;
  bool lastSelfExtracting = false;  // a data offset other than 0

  // What a reader and the listing of one file left.
  void Took(const Archive& a) {
    if (a.resultCode != Archive::kNoResultCode) resultCode = a.resultCode;
    lastStatus = a.status;
    lastDamaged = a.IsDamaged();
    lastSelfExtracting = a.dataOffset != 0;
  }
  // The counts of a file reported on a look-ahead worker.
  void Add(const RunTotals& worker) {
    filesFound += worker.filesFound;
    matchCount += worker.matchCount;
  }
};

}  // namespace arv
