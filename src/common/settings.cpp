#include "common/settings.h"

namespace arv {

RunSettings& Run() {
  static RunSettings s;
  return s;
}

void ResetRunSettings() { Run() = RunSettings(); }

}  // namespace arv
