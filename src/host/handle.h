// An open file or directory as the host layer keeps it: a descriptor on
// POSIX hosts, a handle on Windows, held in one integer type.
#pragma once
#include <cstdint>

namespace arv::host {

using OsHandle = std::intptr_t;
constexpr OsHandle kNoHandle = -1;

}  // namespace arv::host
