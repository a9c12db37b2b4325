// Text files read line by line, as the DOS program reads its option files
// and lists.
#include "host/system.h"

#include "host/file.h"
#include "host/os.h"
#include "host/path.h"

namespace arv::host {

namespace {

// Splits a text into lines as it arrives, a chunk at a time. A line longer
// than any caller keeps is cut, so memory stays bounded whatever the input.
class LineSplitter {
 public:
  explicit LineSplitter(const std::function<void(const std::string&)>& line) : line_(line) {}
  // Returns false at a Ctrl-Z, the end of a DOS text.
  bool Feed(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      char c = p[i];
      if (c == '\x1A') return false;
      if (afterCr_ && c == '\n') {
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      if (c == '\r' || c == '\n') {
        line_(cur_);
        cur_.clear();
        pending_ = false;
      } else {
        if (cur_.size() < kMaxLine) cur_ += c;
        pending_ = true;
      }
    }
    return true;
  }
  void Finish() {
    if (pending_) line_(cur_);
  }

 private:
  static constexpr std::size_t kMaxLine = 1024;
  const std::function<void(const std::string&)>& line_;
  std::string cur_;
  bool afterCr_ = false;
  bool pending_ = false;
};

}  // namespace

bool ReadTextLines(const std::string& dosPath, const std::function<void(const std::string&)>& line) {
  std::string dir, name, ext;
  SplitDosName(dosPath, dir, name, ext, std::string::npos, std::string::npos);
  LineSplitter split(line);
  char buf[16384];
  if (name == "CON" && ext.empty()) {
    for (;;) {
      std::size_t n = os::ReadStdin(buf, sizeof buf);
      if (n == 0 || !split.Feed(buf, n)) break;
    }
  } else {
    std::string host;
    if (ResolvePath(dosPath, host) != 0) return false;
    File f;
    f.Open(dosPath);
    for (;;) {
      std::size_t n = f.Read(buf, sizeof buf);
      if (n == 0 || !split.Feed(buf, n)) break;
    }
    f.Close();
  }
  split.Finish();
  return true;
}

}  // namespace arv::host
