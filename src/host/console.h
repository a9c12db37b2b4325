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
// Every line ends with LF alone instead of CR LF (ARVEOL=lf).
void SetLineEndsLf(bool lf);
Charset CurrentCharset();

// Text in the code page: written as it is in code-page output, turned into
// UTF-8 in UTF-8 output.
void Write(std::string_view bytes);
void WriteChar(char c);
void Flush();
// A line for the user on standard error, never mixed into the listing.
void WriteError(std::string_view text);

// The progress line of long runs: on standard error, when it is a terminal
// and standard output is not (the listing goes to a file or a pipe), unless
// ARVPROGRESS=0. Rewritten at most ten times a second; erased at the end.
// activity, when given, stands where the directory would: what the run is
// doing inside one file that takes long (decoding a compressed tar).
void StartProgress();
void ShowProgress(unsigned long examined, unsigned long archives, std::string_view dosDir,
                  std::string_view activity = {});
// The same with the counts of the last line shown.
void ShowActivity(std::string_view activity);
void EndProgress();

// Text already in the output's character set (see ToOutput).
void WriteOutput(std::string_view bytes);
// On a look-ahead worker: what Write and WriteOutput are given goes to
// *into, as it would go to the output, for the program to write with
// WriteOutput in its order; more than limit bytes, or output while into is
// null, hand the file back (see HandBack).
void CaptureOnThisThread(std::string* into, std::size_t limit);
// Text in the output's character set: code-page text is turned into UTF-8
// for UTF-8 output; a UTF-8 member name is written as it is in UTF-8
// output, and as its stored bytes in code-page output.
std::string ToOutput(std::string_view text, bool utf8Text);
// The same, in place; true when it turned code-page text into UTF-8.
bool MakeOutput(std::string& text, bool utf8Text);
// Characters of output text: code points in UTF-8 output, bytes otherwise.
std::size_t OutputChars(std::string_view text);
// Bytes of the first n characters of output text (never half a character).
std::size_t OutputPrefix(std::string_view text, std::size_t n);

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
