#pragma once
// The conversion loop of a text-file upload: the local file read as text (CR LF -> LF) in
// chunks, each chunk run through a KeyTable with an unfinished reference carried to the next.
//
//     orv::KeyTable table;                       // loaded once, reused for every file of a run
//     orv::StreamConverter conv(&table, orv::AccentsForPath(localPath));
//     std::string out;
//     while (read a chunk) { conv.Feed(chunk, out); send(out); out.clear(); }
//     conv.Finish(out); send(out);
//
// Or let RunTextUpload() drive it between a reader and a writer. The output grows as needed; a
// reference still open at the end of the file is written out as it was, never dropped.
//
// A UTF-8 file is converted by characters; its encoding must be known before the first byte is
// converted, so SniffTextEncoding() reads it once up to the point where that is decided. A
// character cut by a chunk boundary is held back and converted whole with the next chunk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "key_table.h"

namespace orv {

inline constexpr std::size_t kFtpChunkBytes = 1024;
inline constexpr std::size_t kLocalChunkBytes = 65536;

// Accents become entities only in pages: the local path ends in ".htm" or ".html", letter case
// ignored (local names keep their case on this system).
bool AccentsForPath(std::string_view localPath);

// Folds CR LF into LF across piece boundaries; a CR not followed by LF stays.
class TextModeReader {
public:
    void Feed(std::string_view raw, std::string& out);
    void Finish(std::string& out);  // writes a CR held back at the end of the last piece

private:
    bool m_pendingCr = false;
};

class StreamConverter {
public:
    // `table` null: text mode only, nothing converted (an upload with conversion off).
    // The table's carried text is emptied here: each file starts outside any reference. The
    // table holds this file's state until Finish(), so it serves one file at a time.
    StreamConverter(KeyTable* table, bool accents, KeyDialect dialect = KeyDialect::Orvesta,
                    TextEncoding encoding = TextEncoding::Windows1252);

    // `raw` is the next piece of the file as stored; the converted text is appended to `out`.
    void Feed(std::string_view raw, std::string& out);
    // The end of the file: a reference still open is written out as it was.
    void Finish(std::string& out);

private:
    void ConvertFolded(std::string& out, bool end);

    KeyTable* m_table;
    ConvertOptions m_options;
    TextModeReader m_text;
    std::string m_folded;
    std::string m_held;  // UTF-8: the first bytes of a character the next piece completes
};

struct TextUploadResult {
    enum class Failure { None, Read, Write };
    Failure failure = Failure::None;
    std::uint64_t bytesWritten = 0;  // converted bytes handed to the writer: the size far
    bool ok() const { return failure == Failure::None; }
};

// Reads up to `max` bytes into `buffer`, sets `got`; fewer than `max` means the file ended.
// Returns false on a read error.
using ChunkReader = std::function<bool(char* buffer, std::size_t max, std::size_t& got)>;
// Writes the bytes (never called with none); false on a write error or a stop request.
using ChunkWriter = std::function<bool(std::string_view bytes)>;

// The whole loop of one text upload in chunks of `chunkBytes` (kFtpChunkBytes or
// kLocalChunkBytes). `table` null: text mode only.
TextUploadResult RunTextUpload(const ChunkReader& read, const ChunkWriter& write, KeyTable* table,
                               bool accents, std::size_t chunkBytes,
                               TextEncoding encoding = TextEncoding::Windows1252);
// The same with each read's size asked for just before it: the output does not depend on where
// the reads cut the file.
using ChunkSize = std::function<std::size_t()>;
TextUploadResult RunTextUpload(const ChunkReader& read, const ChunkWriter& write, KeyTable* table,
                               bool accents, const ChunkSize& chunkBytes,
                               TextEncoding encoding = TextEncoding::Windows1252);

// Reads a file from its start in chunks until its encoding is decided (at most to its end);
// the caller then starts again from the first byte. False on a read error.
[[nodiscard]] bool SniffTextEncoding(const ChunkReader& read, std::size_t chunkBytes, TextEncoding& encoding);

}  // namespace orv
