// Lists of file-name patterns: DOS wildcards, exclusions with "^", quotes,
// list files with "@", and the groups [set], {run} and (substring).
#pragma once
#include <memory>
#include <string>

#include "common/types.h"

namespace arv {

// Patterns are stored up to this length.
constexpr std::size_t kMaxPattern = 1023;

enum : u8 {
  soKeepCase = 0x01,
  soGroups = 0x02,
  soListFiles = 0x04,
  soEmptyWild = 0x80,
};

struct SpecNode {
  std::string text;
  bool include = true;
  // The pattern split once into its parts, padded for matching.
  std::string dir, name, ext;
  // How each part matches: anything (it starts with "*"), by comparison
  // alone (no wildcard or group), or by the whole matching rules.
  enum class Form : u8 { kAny, kPlain, kPattern };
  Form dirForm = Form::kPattern, nameForm = Form::kPattern, extForm = Form::kPattern;
  // A pattern typed with characters beyond ASCII is kept twice: in the code
  // page for names in the code page, and in UTF-8 for UTF-8 names.
  enum class Names : u8 { kAll, kCodePage, kUtf8 };
  Names names = Names::kAll;
  std::unique_ptr<SpecNode> next;
};

class FileSpecList {
 public:
  FileSpecList();
  virtual ~FileSpecList();
  FileSpecList(const FileSpecList&) = delete;
  FileSpecList& operator=(const FileSpecList&) = delete;

  virtual std::string Unquote(const std::string& s) const;
  virtual void SplitSpec(const std::string& s, std::string& dir, std::string& name, std::string& ext) const;
  virtual void ReadListFile(const std::string& fileName);
  // utf8: the argument as typed in a UTF-8 locale, where it has characters
  // beyond ASCII (s is its code-page form).
  virtual void AddArgument(const std::string& s, const std::string& utf8 = {});
  virtual void AddLine(const std::string& s);
  virtual void AddSpec(const std::string& s);
  // utf8Name: the name is UTF-8 (matched by the UTF-8 form of patterns).
  virtual bool Matches(const std::string& name, bool utf8Name = false) const;

  // Frees every pattern node (the counts and status stay).
  void Clear();
  // This list made a copy of o: its patterns, counts and settings.
  void CopyFrom(const FileSpecList& o);
  bool Empty() const { return head == nullptr; }

  std::unique_ptr<SpecNode> head;
  u16 excludeCount = 0;
  u16 specCount = 0;
  char listPrefix = '@';
  char separator = '\\';
  char excludePrefix = '^';
  char quoteChar = '"';
  u8 status = 0;
  u8 options = soGroups | soListFiles | soEmptyWild;
  u8 width = 12;

 private:
  bool MatchPart(const std::string& n, const std::string& p) const;
  void Pad(std::string& part) const;
};

}  // namespace arv
