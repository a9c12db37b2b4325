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
  f.cat.SetFlags(stEncoded);
  f.AddEntry(0, f.FileSize(), f.cat.ArchiveTime(), -1, atArchive, "<undefined>");
}

void DispatchReader(Catalog& cat) {
  cat.archiveFileTime = cat.file.ModificationTime();
  cat.archiveTime = Catalog::kArchiveTimeOfFile;
  const FormatInfo* fmt = LookupFormat(cat.formatId);
  if (!fmt) return;
  ReaderFrame frame(cat, fmt->archiver, fmt->resultCode);
  switch (fmt->handling) {
    case Handling::kNothing:
      break;
    case Handling::kReader:
      // Readers filter on add unless they must find their members again.
      cat.SetFilterOnAdd();
      fmt->read(frame);
      break;
    case Handling::kSingleFile:
      AddSingleFileEntry(frame);
      frame.SetArchiver();
      break;
    case Handling::kEncoded:
      cat.SetFlags(stEncoded);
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
  if (f.cat.TestFlags(optModeT)) ScanEncodedText(f);
}

void ReadArchive(Catalog& cat, const std::string& fileName) {
  cat.file.Open(fileName);
  DispatchReader(cat);
  ReportIdentification(cat, fileName);
  cat.file.Close();
}

bool ReadArchiveAhead(Catalog& cat, const std::string& fileName) {
  const FormatInfo* fmt = LookupFormat(cat.formatId);
  if (fmt && fmt->readsOnProgramThread) return false;
  cat.file.Open(fileName);
  DispatchReader(cat);
  cat.file.Close();
  return true;
}

}  // namespace arv
