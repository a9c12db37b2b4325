#include "common/text.h"
#include "identify/formats.h"
#include "identify/identify.h"
#include "readers/decode/tarinside.h"
#include "readers/frame.h"

namespace arv {

void ScanEncodedText(ReaderFrame&);

namespace {

// The entry of a single compressed file: its original size is unknown. It
// is kept whatever the filter says, so that the file's listing shows.
void AddSingleFileEntry(ReaderFrame& f) {
  f.KeepEveryEntry();
  f.Mark(Status::kEncoded);
  f.AddEntry(0, f.FileSize(), f.archive.ArchiveTime(), -1, atArchive, "<undefined>");
}

void DispatchReader(host::File& file, Archive& archive) {
  archive.archiveFileTime = file.ModificationTime();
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
      AddSingleFileEntry(frame);
      frame.SetArchiver();
      break;
    case Handling::kEncoded:
      frame.Mark(Status::kEncoded);
      frame.SetArchiver();
      break;
    case Handling::kLater:
      frame.SetArchiver();
      break;
  }
}

}  // namespace

// Unix compress: the low five bits of the third byte give the code width.
void ReadCompress(ReaderFrame& f) {
  f.SeekData(2);
  u8 bits = f.ReadByte() & 0x1F;
  const std::string archiver = "Unix " + TwoDigits(bits) + "-bit Compress";
  if (ListTarInside(f, Codec::kCompress, archiver.c_str())) return;
  AddSingleFileEntry(f);
  f.SetArchiver(archiver);
}

// With -mt the text is searched for an encoded archive (BinHex or AR7).
void ReadAsciiText(ReaderFrame& f) {
  f.SetArchiver();
  if (f.settings.searchText) ScanEncodedText(f);
}

void ReadArchive(host::File& file, Archive& archive, const std::string& fileName) {
  file.Open(fileName);
  DispatchReader(file, archive);
  file.Close();
}

bool ReadArchiveAhead(host::File& file, Archive& archive, const std::string& fileName) {
  const FormatInfo* fmt = LookupFormat(archive.formatId);
  if (fmt && fmt->readsOnProgramThread) return false;
  ReadArchive(file, archive, fileName);
  return true;
}

}  // namespace arv
