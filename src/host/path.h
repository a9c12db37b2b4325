// DOS-style paths on a POSIX host. Inside the program a path uses "\"
// separators and upper case, an absolute path starts with "\" (the host's
// "/"), and there is no drive letter. Host names are found again from such
// paths case-insensitively, component by component.
#pragma once
#include <string>
#include <string_view>

namespace arv::host {

// Host path text (an argument or a variable) in DOS form: "/" becomes "\",
// UTF-8 becomes code page 437. Case and relativity are kept.
std::string HostPathToDos(std::string_view host);

// A file name given inside a switch or list: "/" separators become "\".
std::string SlashesToDos(std::string s);

// The first program argument as a full DOS path: made absolute against the
// current directory, "." and ".." resolved, upper case, and a trailing "\"
// added when it names an existing directory. The directory as the user spelt
// it is remembered, so that its exact case is found again.
std::string ExpandArchiveArgument(std::string_view arg);

// The host path of a file the program examines (the file just found, or the
// DOS path resolved), with "/" separators; the DOS path with "/" where the
// host has no such file (a file held in memory).
std::string HostPathOf(const std::string& dosPath);

// Whether a program argument names an existing regular file on the host
// (as the shell's expansion of a wildcard does).
bool IsHostFile(std::string_view arg);

// The current directory in DOS form, ending with "\".
std::string CurrentDosDir();

// Resolves a DOS path (absolute, or relative to the current directory) to
// an existing host path. Returns 0 when found, 18 when the directory exists
// but holds no such entry, 3 when a directory on the way does not exist.
int ResolvePath(const std::string& dosPath, std::string& hostPath);
// An argument as the full host path it names, found or not.
std::string HostPathOfArgument(std::string_view arg);
// Whether an argument that begins with "/" is a path, not a switch: on a
// host whose root is "/", one with a further "/" or that names an existing
// file or directory.
bool IsRootedHostPath(std::string_view arg);
// Whether an argument names something that is neither a regular file nor a
// directory (a FIFO, a socket, a device).
bool IsSpecialFile(std::string_view arg);
// The same for a directory; the result ends with "/".
int ResolveDirectory(const std::string& dosDir, std::string& hostDir);

// Remembers that a DOS directory (ending with "\") is the host directory
// (ending with "/"); the first spelling remembered wins. Remember keeps it
// for the run (a directory the user named); Note keeps it while the table
// of found directories has room (a directory a search found).
void RememberDirectory(const std::string& dosDir, const std::string& hostDir);
void NoteDirectory(const std::string& dosDir, const std::string& hostDir);

// Forgets every remembered directory (tests change the tree under them).
void ForgetDirectories();

// The DOS name of a host directory entry: code page 437, upper case.
std::string DosNameOf(std::string_view hostName);

// Splits a DOS path the way the system's file names are split: directory up
// to and including the last "\" or ":", name up to the first "." (cut to
// nameMax), extension from that "." (cut to extMax, dot included). Long
// names (nameMax npos) split at their last ".".
void SplitDosName(const std::string& path, std::string& dir, std::string& name, std::string& ext,
                  std::size_t nameMax = 8, std::size_t extMax = 4);

}  // namespace arv::host
