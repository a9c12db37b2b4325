// -mz: the tar archive inside a compressed file, listed as the archive it
// is. The stream is decoded in memory through a fixed buffer, forward
// only, and only the tar headers are read; nothing is written anywhere.
#pragma once
namespace arv {

class ReaderFrame;

// The compressed streams -mz decodes.
// kDeflate is a raw deflate stream (a ZIP member's method 8).
enum class Codec { kGzip, kCompress, kBzip2, kXz, kZstd, kLzip, kDeflate };

// With -mz, when the stream the file holds from its data offset decodes to
// a tar archive: lists that archive's members, with the file's archiver
// text (archiver, or the format row's) and result code, and returns true.
// A stream that fails on the way keeps the members read before and marks
// the file damaged. Otherwise (no -mz, no tar inside, a decoder that is
// not built in, which a line says) returns false, and the reader lists the
// file itself.
bool ListTarInside(ReaderFrame& f, Codec codec, const char* archiver = nullptr);

}  // namespace arv
