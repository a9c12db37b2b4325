// Standard output and the end of the run. Output is buffered; a failed
// write ends the run.
#pragma once
#include <string>
#include <string_view>

namespace arv::host {

enum class Charset { kCp437, kUtf8 };

// Chooses the output character set: ARVCHARSET=cp437 or utf8 forces one;
// otherwise UTF-8 when the locale's character set is UTF-8.
void InitConsole();
// The colours of -a are in use: a signal that ends the run resets them.
void SetColoursInUse(bool on);
void SetCharset(Charset c);
// Every line ends with LF alone instead of CR LF (ARVEOL=lf).
void SetLineEndsLf(bool lf);
Charset CurrentCharset();
// Whether the bytes 0x80 to 0x9F of code-page text would reach a terminal
// as they are: code-page output to a terminal that is no DOS-style
// console, where they are the 8-bit controls (0x9B CSI, 0x9D OSC) that
// some terminals obey. Pipes and files keep the code page's bytes.
bool C1ReachesTerminal();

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

// The end of the run: thrown to the one place that ends the process (main
// returns its code once the output is flushed), by an unrecognized switch
// or output that cannot be written.
struct RunEnded {
  int code;
};
// Flushes the output and throws RunEnded.
[[noreturn]] void Exit(int code);
// What main does last: the output flushed (a failure of that write gives
// its code where code is 0) and the look-ahead ended, so that the
// program's objects can be torn down. Returns the process's exit code.
int EndProcess(int code);

// Exit code of a run whose file could not be opened or read, or whose
// output could not be written.
constexpr int kSystemErrorExit = 1;
// Exit code of a run whose output pipe was closed: that of a process the
// default SIGPIPE ends.
constexpr int kBrokenPipeExit = 141;

// A file that cannot be opened, examined or read: one file's problem, which
// the run reports for that file before it goes on with the next.
enum class FileOp { kOpen, kStatus, kRead };
struct FileError {
  std::string dosName;
  int err;
  FileOp op;
};
// Throws FileError (on a look-ahead worker, HandBack: the program meets
// the error itself).
[[noreturn]] void FileSystemError(std::string_view dosName, int err, FileOp op);
// "Cannot read NAME: Input/output error" and the like.
std::string FileErrorText(const FileError& e);

}  // namespace arv::host
