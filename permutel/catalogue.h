#pragma once
// Catalogue pages rewritten through a keys table: the "#source " pairs of a keys file, each an
// input page read beside the keys file and an output page written beside it.
//
// A page is read line by line. Every line is converted on its own (nothing carried to the next
// line) with the Permutel rules of KeyTable, and written followed by CR LF; a line feed that a
// reference inserts is written CR LF too. A line longer than kLineBytes is handled in pieces
// of that size, each written as a line of its own. Accents become entities only when the
// output name ends in ".html" or ".htm", byte for byte. An input page in UTF-8 (see
// EncodingSniffer) is converted by characters, and a piece of a long line never ends inside
// a character.
//
//     orv::KeyTable table;
//     (void)table.Load("/cat/keys.pmt", orv::KeyDialect::Permutel);
//     orv::CatalogueRun run = orv::ProcessCatalogue(table, "/cat/keys.pmt");
//     if (!run.ok()) { for (const auto& f : run.failures) report(f.kind, f.path, f.error); }
//
// An output page is written to a temporary file beside it and renamed over the old one only
// when the whole page was written, so a failed page keeps its old contents (or stays absent).
// A replaced page keeps its permission bits (and its owner and group, as far as allowed). A
// page without its owner's write bit is write-protected and never replaced, also by the
// superuser; nor is a page that this process may not write. An output page that is a symbolic
// link is written through to the file the link ends at; the link stays as it is.
//
// No Qt here: the window and `Permutel --process` both drive this.

#include <string>
#include <string_view>
#include <vector>

#include "key_table.h"

namespace orv {

// The document's processing status; the values are those the window shows texts for.
enum class ProcessStatus : int {
    AccessError = -1,      // some page could not be read or written by the last processing
    Loaded = 0,            // keys loaded, not processed yet
    NoKeys = 1,            // nothing to process: no keys file, or one without keys
    Processed = 2,         // the last processing wrote every page
    AlreadyProcessed = 3,  // processing asked again after it was done
};

// The folder of the keys file, up to and including its last '/'; empty when it has none (the
// names are then used as they are).
std::string KeysFolder(std::string_view keysPath);

// Accents become entities for an output page named "*.html" or "*.htm" (small letters only).
bool AccentsForPageName(std::string_view outputName);

// Converts the bytes of a page as they arrive, in pieces of any size. Line ends are LF, CR LF
// or a lone CR; each ends one line (a lone CR inside a line would otherwise cut the rest of
// that line away).
class PageConverter {
public:
    static constexpr std::size_t kLineBytes = KeyTable::kPermutelLineBytes;

    PageConverter(KeyTable& table, bool accents, TextEncoding encoding = TextEncoding::Windows1252);

    // Appends the converted lines completed by `raw` to `out`.
    void Feed(std::string_view raw, std::string& out);
    // The end of the page: a last line without a line end is written too.
    void Finish(std::string& out);

private:
    void EndLine(std::string& out);
    void SplitLine(std::string& out);

    KeyTable& m_table;
    ConvertOptions m_options;
    std::string m_line;
    std::string m_converted;    // the current line once converted, before its line ends
    bool m_afterCr = false;     // the last byte ended a line with CR: an LF next belongs to it
    bool m_afterSplit = false;  // the last line was cut at kLineBytes: a line end next belongs to it
};

// Converts a whole page held in memory, in the encoding its bytes show.
std::string ConvertPageBytes(KeyTable& table, std::string_view page, bool accents);

struct PageFailure {
    enum class Kind {
        Read,            // the input page could not be opened or read
        Write,           // the output page could not be written
        WriteProtected,  // the output page exists and its owner may not write it
    };
    SourcePair pair;  // as written in the keys file
    Kind kind = Kind::Read;
    std::string path;  // the file concerned
    int error = 0;     // the system's reason (an errno value), 0 when there is none
};

struct CatalogueRun {
    int pagesWritten = 0;
    std::vector<PageFailure> failures;
    bool ok() const { return failures.empty(); }
};

// Rewrites one output page from one input page. On failure the output is left as it was and
// `failure` says why.
[[nodiscard]] bool ConvertPageFile(KeyTable& table, const std::string& inputPath,
                                   const std::string& outputPath, bool accents, PageFailure& failure);

// Every pair of the table in order, names taken relative to the keys file's folder (parent
// folders included). A pair that fails is recorded and the others are still processed.
CatalogueRun ProcessCatalogue(KeyTable& table, std::string_view keysPath);

}  // namespace orv
