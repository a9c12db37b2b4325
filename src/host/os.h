// The operating system beneath the host layer. The portable half of
// src/host/ (the file window, find first / find next, path resolution, the
// output buffer) is written against these few calls; posix/ and windows/
// each implement them, and the build takes one of the two. Nothing outside
// src/host/ includes this header.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/dir.h"
#include "host/handle.h"

namespace arv::host {

// Shared by both implementations of the directory listing.
//
// DOS-style wildcard match on a whole name: "*" any run, "?" any one
// character; "*.*" also matches names without a dot.
bool WildMatch(const char* pattern, const char* name);
// Whether the mask admits an entry: hidden, system, directory and volume
// entries only when the mask has their bit.
bool Admitted(std::uint8_t attr, std::uint8_t mask);

namespace os {

// The separator of host paths; host directories end with it.
extern const char kHostSep;

// Files. Errors are errno values (the host's own codes are mapped to them),
// so that a file-system error reads the same on every host.
//
// Opens a file for reading: by its name in the open directory dir when dir
// is a handle, else by its host path. kNoHandle and err on failure.
OsHandle OpenForReading(OsHandle dir, const std::string& hostName, const std::string& hostPath, int& err);
// Size and modification time (seconds since 1970) of an open file; false
// with err EISDIR or EINVAL when it is no regular file.
bool FileStatus(OsHandle h, std::int64_t& size, long long& mtime, int& err);
// Reads up to n bytes at pos of a file of size bytes: the count delivered
// (0 at the end), or -1 and err.
long long ReadAt(OsHandle h, void* dst, std::size_t n, std::int64_t pos, std::int64_t size, int& err);
void CloseFile(OsHandle h);
// A temporary file for writing and reading back, which no name reaches and
// which goes when it is closed: kNoHandle and err on failure.
OsHandle CreateScratchFile(int& err);
// Writes all n bytes at pos; false and err on failure (a full disk).
bool WriteAt(OsHandle h, const void* src, std::size_t n, std::int64_t pos, int& err);
// An error that means the user may not read the file: the run goes on.
bool IsAccessDenied(int err);
// Local broken-down time of Unix seconds, as the host's zone rules give it.
bool LocalTime(long long unixSeconds, std::tm& out);

// Directories.
//
// The entries of a host directory (ending with the separator) whose DOS
// names match namePattern (lookup: the name itself, which has no
// wildcards) and whose attributes the mask admits, in no order. dir keeps
// the directory open for the opens that follow (kNoHandle where the host
// opens by path). Returns 0, kErrAccessDenied or kErrPathNotFound.
// statusOnOpen: as FindFirst's, where the listing tells regular files.
int ListMatches(const std::string& hostDir, const std::string& namePattern, bool lookup, std::uint8_t mask,
                bool statusOnOpen, FoundList& out, OsHandle& dir);
void CloseDirectory(OsHandle dir);
// A pattern that names the root of a drive or share by itself ("C:",
// "\\SERVER\SHARE"): 0 with the root as a directory entry, or
// kErrNoMoreFiles when there is no such root; -1 for any other pattern.
int FindRoot(const std::string& pattern, std::uint8_t mask, FoundEntry& e);

// Paths.
//
// The current directory as a host path ending with the separator.
std::string HostCwd();
// An argument as a full host path: made absolute, "." and ".." resolved,
// a trailing separator kept.
std::string FullHostPath(const std::string& arg);
// A DOS path made absolute against the current directory.
std::string AbsoluteDos(const std::string& dosPath);
// Length of the root at the start of an absolute DOS path ("\", "C:\",
// "\\SERVER\SHARE\") and its host form; 0 when it has none.
std::size_t RootOf(const std::string& dosAbs, std::string& hostRoot);
// The host entry of hostDir whose DOS name is component; an entry spelt
// exactly as the component wins over other spellings.
bool FindComponent(const std::string& hostDir, const std::string& component, std::string& found);
bool IsHostDirectory(const std::string& hostPath);
bool IsRegularFile(const std::string& hostPath);
// Whether anything (a file, a directory, a device, a FIFO ...) is there.
bool PathExists(const std::string& hostPath);

// The console and the process.
//
// Writes all of the bytes to standard output; false and err (EPIPE for a
// closed pipe) when it cannot.
bool WriteOut(const char* p, std::size_t n, int& err);
// Writes to standard error as far as it can.
void WriteErr(const std::string& s);
// Whether standard error is a terminal while standard output is neither a
// terminal nor a pipe (the listing goes to a file).
bool ErrorIsTerminalAlone();
// Interrupt and termination signals: the terminal is left as found (the
// colours reset where they were used, the progress line erased), then the
// process ends by the signal.
void InstallSignalHandlers();
void NoteColoursInUse(bool on);
void NoteProgressShown(bool shown);
// Whether standard output is a terminal that takes the bytes as they are
// (not a console that is given characters).
bool OutputIsByteTerminal();
// The output character set when nothing forces one. localeUtf8: the
// locale's name says UTF-8; localeNamed: a locale variable is set.
Charset DefaultCharset(bool localeUtf8, bool localeNamed);
// Reads standard input (the device CON): the count, 0 at its end.
std::size_t ReadStdin(char* buf, std::size_t n);

}  // namespace os
}  // namespace arv::host
