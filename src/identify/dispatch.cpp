/*
 * Opens an archive and runs the reader that the format table names for its formatId. ReadArchive
 * lends the file to the archive through TimeFrom while DispatchReader works, and takes it back on
 * success and on an exception alike. Formats without a reader get a single entry, a mark as
 * encoded, or nothing.
 */
#include "common/settings.h"
#include "common/text.h"
#include "identify/formats.h"
#include "identify/identify.h"
#include "readers/frame.h"

namespace arv {

namespace {

void DispatchReader(host::File& file, Archive& archive) {
  archive.archiveFileTime = host::File::Time();
  archive.archiveTime = Archive::kArchiveTimeOfFile;
  const FormatInfo* fmt = LookupFormat(archive.formatId);
  if (!fmt) return;
  // Readers filter on add unless they must find their members again.
  ReaderFrame frame(archive, file, fmt->archiver, fmt->resultCode, InnerRow);
  switch (fmt->handling) {
    case Handling::kNothing:
      break;
    case Handling::kReader:
      fmt->read(frame);
      break;
    case Handling::kSingleFile:
      frame.AddFileOfUnknownSize();
      frame.SetArchiver();
      break;
    case Handling::kEncoded:
      frame.Mark(Status::kEncoded);
      frame.SetArchiver();
      break;
  }
}

}  // namespace

void ReadArchive(host::File& file, Archive& archive, const std::string& fileName) {
  file.Open(fileName);
  archive.TimeFrom(&file);
  try {
    DispatchReader(file, archive);
  } catch (...) {
    archive.TimeFrom(nullptr);
    throw;
  }
  archive.TimeFrom(nullptr);
  // The totals line shows the file's time where no reader set one.
  if (archive.archiveTime == Archive::kArchiveTimeOfFile && !CurrentSettings().quiet)
    archive.archiveFileTime = file.ModificationTime();
  file.Close();
}

// False means the file was not even opened, and the caller must still have it read by ReadArchive
// on the program's thread. An id without a table row goes through and returns true.
bool ReadArchiveAhead(host::File& file, Archive& archive, const std::string& fileName) {
  const FormatInfo* fmt = LookupFormat(archive.formatId);
  if (fmt && fmt->readsOnProgramThread) return false;
  ReadArchive(file, archive, fileName);
  return true;
}

}  // namespace arv
