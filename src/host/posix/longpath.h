// Host paths longer than the system takes in one call (PATH_MAX): opened
// and examined a directory at a time, each relative to the one before it,
// so that a tree is searched to any depth its file system holds.
#pragma once
#include <sys/stat.h>

#include <string>

namespace arv::host::os {

// open(2) of a path of any length: -1 and errno on failure.
int OpenPath(const std::string& path, int flags);
// stat(2) of a path of any length (links followed): false and errno.
bool StatPath(const std::string& path, struct stat& st);

}  // namespace arv::host::os
