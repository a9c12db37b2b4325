/*
 * Overwrites the shared settings in place, so references from Run stay valid.
 */
#include "common/settings.h"

namespace arv {

void ResetRunSettings() { Run() = RunSettings(); }

}  // namespace arv
