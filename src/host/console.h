// Standard output and the end of the process. Output is buffered; a failed
// write ends the run.
#pragma once
#include <string>
#include <string_view>

namespace arv::host {

enum class Charset { kCp437, kUtf8 };

// Chooses the output character set: ARVCHARSET=cp437 or utf8 forces one;
// otherwise UTF-8 when the locale's character set is UTF-8.
void InitConsole();
void SetCharset(Charset c);
Charset CurrentCharset();

void Write(std::string_view bytes);
void WriteChar(char c);
void Flush();

// Tests and fuzz targets collect the output instead of writing it.
void BeginCapture();
std::string EndCapture();
// Discard output (fuzzing) without collecting it.
void SetDiscard(bool on);

// Ends the process with code, after flushing the output. A handler set by
// a test or fuzz target replaces the process exit (it must not return).
using ExitHandler = void (*)(int code);
void SetExitHandler(ExitHandler h);
[[noreturn]] void Exit(int code);

// Exit code of a run ended by a file-system or output error.
constexpr int kSystemErrorExit = 1;

// Ends the run for a file-system error on the named file.
[[noreturn]] void FileSystemError(std::string_view dosName, int err);

}  // namespace arv::host
