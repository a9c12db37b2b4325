// Wall-clock time of the search, in hundredths of a second since midnight.
#pragma once
#include <string>

#include "common/types.h"

namespace arv {

class SearchTimer {
 public:
  SearchTimer() { startTime = ReadClock(); }  // Init
  virtual ~SearchTimer() { startTime = 0; }   // Done
  virtual std::string ElapsedText();
  virtual i32 ReadClock();
  virtual std::string FormatHundredths(i32 h);

  i32 startTime = 0;
};

}  // namespace arv
