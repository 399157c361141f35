/*
 * Turns a file arriving in arbitrary pieces into converted text. A piece passes through
 * TextModeReader and then, when there is a table, has an unfinished UTF-8 character set aside
 * before the table converts the rest. Between pieces, state lives in the held CR, the held
 * character bytes and the table's carried text, so Finish has to follow the last Feed or that
 * remainder is lost. Sniffing is a separate pass, because a converter takes its encoding at
 * construction.
 */
#include "stream_converter.h"

#include <algorithm>
#include <cstring>

namespace orv {
namespace {

// Folds `text` but not `suffix`, which must be given in lower case: "PAGE.HTM" matches ".htm",
// while a suffix ".HTM" would not match even itself.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view end = text.substr(text.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

bool AccentsForPath(std::string_view localPath) {
    return EndsWithNoCase(localPath, ".html") || EndsWithNoCase(localPath, ".htm");
}

void TextModeReader::Feed(std::string_view raw, std::string& out) {
    // An empty piece says nothing about what follows a held CR, so the flag stays set; front()
    // below also needs a byte.
    if (raw.empty()) return;
    if (m_pendingCr) {
        m_pendingCr = false;
        if (raw.front() != '\n') out.push_back('\r');
    }
    const char* p = raw.data();
    const std::size_t n = raw.size();
    std::size_t i = 0;
    for (;;) {
        const void* hit = std::memchr(p + i, '\r', n - i);
        if (hit == nullptr) {
            out.append(p + i, n - i);
            return;
        }
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        out.append(p + i, cr - i);
        if (cr + 1 == n) {
            m_pendingCr = true;  // its LF, if any, comes with the next piece
            return;
        }
        if (p[cr + 1] != '\n') out.push_back('\r');
        // Resumes right after the CR, so an LF is copied as ordinary text and a second CR is
        // judged on its own: CR CR LF becomes CR LF.
        i = cr + 1;
    }
}

void TextModeReader::Finish(std::string& out) {
    if (m_pendingCr) out.push_back('\r');
    m_pendingCr = false;
}

StreamConverter::StreamConverter(KeyTable* table, bool accents, KeyDialect dialect, TextEncoding encoding)
    : m_table(table) {
    m_options.accents = accents;
    m_options.dialect = dialect;
    m_options.encoding = encoding;
    if (m_table != nullptr) m_table->ClearCarriedText();
}

void StreamConverter::Feed(std::string_view raw, std::string& out) {
    if (m_table == nullptr) {
        m_text.Feed(raw, out);
        return;
    }
    m_folded.swap(m_held);  // a character begun in the last piece comes first
    // The swap leaves the previous, already converted piece here. For Windows-1252 nothing else
    // overwrites it, so without the clear it would be converted again two calls later.
    m_held.clear();
    m_text.Feed(raw, m_folded);
    ConvertFolded(out, false);
}

void StreamConverter::Finish(std::string& out) {
    if (m_table == nullptr) {
        m_text.Finish(out);
        return;
    }
    m_folded.swap(m_held);
    m_held.clear();
    m_text.Finish(m_folded);
    ConvertFolded(out, true);
}

void StreamConverter::ConvertFolded(std::string& out, bool end) {
    ConvertOptions options = m_options;
    options.endOfInput = end;
    std::string_view text(m_folded);
    // At the end no byte can complete a cut character, so it goes to the table as it stands.
    // Before that, "ab" plus 0xC3 converts "ab" and holds 0xC3.
    if (!end && m_options.encoding == TextEncoding::Utf8) {
        const std::size_t whole = Utf8CompletePrefix(text);
        m_held.assign(text.substr(whole));
        text = text.substr(0, whole);
    }
    m_table->ConvertContinuing(text, out, options);
}

bool SniffTextEncoding(const ChunkReader& read, std::size_t chunkBytes, TextEncoding& encoding) {
    // With a size of 0, `got < chunkBytes` could never become true and an undecided file would
    // loop forever.
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    EncodingSniffer sniff;
    std::string in(chunkBytes, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!read(in.data(), chunkBytes, got)) return false;
        got = std::min(got, chunkBytes);
        sniff.Feed(std::string_view(in.data(), got));
        if (got < chunkBytes || sniff.Decided()) break;
    }
    encoding = sniff.Result();
    return true;
}

TextUploadResult RunTextUpload(const ChunkReader& read, const ChunkWriter& write, KeyTable* table,
                               bool accents, std::size_t chunkBytes, TextEncoding encoding) {
    return RunTextUpload(
        read, write, table, accents, [chunkBytes] { return chunkBytes; }, encoding);
}

TextUploadResult RunTextUpload(const ChunkReader& read, const ChunkWriter& write, KeyTable* table,
                               bool accents, const ChunkSize& chunkBytes, TextEncoding encoding) {
    TextUploadResult result;
    StreamConverter converter(table, accents, KeyDialect::Orvesta, encoding);
    std::string in;
    std::string out;
    for (;;) {
        const std::size_t size = std::max<std::size_t>(chunkBytes(), 1);
        if (in.size() < size) in.resize(size);
        // Always a whole chunk: an unfinished reference is held by the converter, so it never
        // shrinks the read (a long one would otherwise look like the end of the file).
        std::size_t got = 0;
        if (!read(in.data(), size, got)) {
            result.failure = TextUploadResult::Failure::Read;
            return result;
        }
        got = std::min(got, size);
        // Compared with the size asked for, not in.size(), since the buffer keeps its largest
        // size. A 2048-byte file read by 1024 ends on a third read of 0 bytes.
        const bool last = got < size;
        converter.Feed(std::string_view(in.data(), got), out);
        if (last) converter.Finish(out);
        // A piece may yield nothing, for instance a lone CR. After a failed write, bytesWritten
        // counts just the earlier successful ones.
        if (!out.empty()) {
            if (!write(out)) {
                result.failure = TextUploadResult::Failure::Write;
                return result;
            }
            result.bytesWritten += out.size();
            out.clear();
        }
        if (last) return result;
    }
}

}  // namespace orv
