// Pages and keys files in UTF-8: the encoding told from the bytes, the conversion by characters,
// characters cut by chunk boundaries, and keys files of either encoding used in pages of either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accent_table.h"
#include "key_table.h"
#include "marked.h"
#include "stream_converter.h"
#include "text_encoding.h"

namespace orv {
namespace {

using test::Marked;

const TextEncoding W = TextEncoding::Windows1252;
const TextEncoding U = TextEncoding::Utf8;
const KeyDialect O = KeyDialect::Orvesta;
const KeyDialect P = KeyDialect::Permutel;

// '@' '^' '~' as the UTF-8 marks "§" "¤" "µ"; the rest of the text is UTF-8 as written.
std::string MarkedUtf8(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '@')
            out += "\xC2\xA7";
        else if (c == '^')
            out += "\xC2\xA4";
        else if (c == '~')
            out += "\xC2\xB5";
        else
            out += c;
    }
    return out;
}

KeyTable LoadedFrom(const std::string& keysFile, KeyDialect dialect = O) {
    KeyTable t;
    (void)t.LoadBytes(keysFile, dialect);
    return t;
}

std::string Conv(KeyTable& t, std::string_view in, bool accents, KeyDialect d, TextEncoding e) {
    std::string out;
    (void)t.Convert(in, out, {.accents = accents, .dialect = d, .endOfInput = true, .encoding = e});
    return out;
}

TEST(EncodingSniffer, TellsThePageEncodingFromItsBytes) {
    const std::string filler(EncodingSniffer::kHeadBytes, ' ');
    const struct {
        const char* name;
        std::string page;
        TextEncoding expected;
    } cases[] = {
        {"empty", "", W},
        {"ASCII only", "<p>plain</p>", W},
        {"valid with a multi-byte character", "<p>caf\xC3\xA9</p>", U},
        {"four-byte character", "x \xF0\x9F\x98\x80", U},
        {"a Windows-1252 letter", "<p>caf\xE9</p>", W},
        {"valid, then not", "caf\xC3\xA9 caf\xE9", W},
        {"overlong", "a\xC0\xAF", W},
        {"surrogate", "a\xED\xA0\x80", W},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80", W},
        {"cut at the end", "caf\xC3", W},
        {"lone continuation byte", "caf\xA9", W},
        {"byte-order mark", "\xEF\xBB\xBFplain", U},
        {"byte-order mark wins over bad bytes", "\xEF\xBB\xBF" "caf\xE9", U},
        {"meta charset", "<head><meta charset=\"utf-8\"></head><p>caf\xE9", U},
        {"meta charset, capitals, unquoted", "<HEAD><META CHARSET=UTF-8></HEAD>caf\xE9", U},
        {"meta charset utf8, single quotes", "<meta charset='utf8'/>caf\xE9", U},
        {"http-equiv content type",
         "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>caf\xE9", U},
        {"xml declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html>caf\xE9", U},
        {"second meta tag", "<meta name=\"a\" content=\"b\"><meta charset=utf-8>caf\xE9", U},
        {"another charset declared: bytes even when valid", "<meta charset=\"iso-8859-1\">caf\xC3\xA9", W},
        {"another charset in the content type", "<meta http-equiv=content-type content=\"text/html;charset=windows-1252\">\xC3\xA9", W},
        {"declaration in the body does not count", "<head></head><body><meta charset=utf-8>caf\xE9", W},
        {"declaration in a comment does not count", "<!-- <meta charset=utf-8> --><head>caf\xE9", W},
        {"not a meta tag", "<metadata charset=utf-8>caf\xE9", W},
        {"declaration beyond the head's bytes", filler + "<meta charset=utf-8>caf\xE9", W},
        {"declared, with bad bytes", "<meta charset=utf-8>caf\xE9", U},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodingSniffer::OfBytes(c.page), c.expected);
        // Fed in pieces: the same answer for every cut (one byte at a time for long pages).
        const std::size_t step = c.page.size() > 200 ? 0 : 1;
        for (std::size_t cut = 1; step != 0 && cut < c.page.size(); ++cut) {
            EncodingSniffer s;
            s.Feed(std::string_view(c.page).substr(0, cut));
            s.Feed(std::string_view(c.page).substr(cut));
            ASSERT_EQ(s.Result(), c.expected) << "cut " << cut;
        }
        EncodingSniffer bytewise;
        for (const char ch : c.page) bytewise.Feed(std::string_view(&ch, 1));
        EXPECT_EQ(bytewise.Result(), c.expected);
    }
}

TEST(EncodingSniffer, DecidesAsSoonAsTheRestCannotMatter) {
    const struct {
        const char* page;
        bool decided;
    } cases[] = {
        {"\xEF\xBB\xBF", true},
        {"<head><meta charset=utf-8></head>", true},
        {"<head><meta charset=latin1></head>", true},
        {"<head><title>t</title></head>caf\xE9!", true},  // no declaration, and not UTF-8
        {"<head><meta charset=utf-8>", false},            // the head goes on
        {"<head></head>caf\xC3\xA9", false},              // a later byte may still be bad
        {"caf\xE9", false},                               // a declaration may still come
    };
    for (const auto& c : cases) {
        EncodingSniffer s;
        s.Feed(c.page);
        EXPECT_EQ(s.Decided(), c.decided) << c.page;
    }
    // Keys files: no declarations, so a bad byte decides at once.
    EncodingSniffer keys(false);
    keys.Feed("#apport A\n<meta charset=utf-8> caf\xE9\n");
    EXPECT_TRUE(keys.Decided());
    EXPECT_EQ(keys.Result(), W);
}

TEST(Utf8Text, CompletePrefixLeavesOutACutCharacter) {
    const struct {
        const char* text;
        std::size_t whole;
    } cases[] = {
        {"", 0},          {"ab", 2},           {"a\xC3", 1},           {"a\xC3\xA9", 3},
        {"\xE2\x82", 0},  {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x98", 0},    {"\xF0\x9F\x98\x80", 4},
        {"a\xA9", 2},     {"a\xFF", 2},        {"\xA9\xA9\xA9\xA9", 4}, {"a\xC3\xC3", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8CompletePrefix(c.text), c.whole) << c.text;
}

TEST(Utf8Conversion, TheNineteenCharactersBecomeTheirEntities) {
    KeyTable t;
    int seen = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string_view entity = AccentTable::Entity(static_cast<unsigned char>(b));
        if (entity.empty()) continue;
        ++seen;
        std::string utf8;
        AppendConverted(std::string(1, static_cast<char>(b)), W, U, false, utf8);
        ASSERT_EQ(utf8.size(), 2u);
        const std::string page = "<" + utf8 + ">";
        EXPECT_EQ(Conv(t, page, true, O, U), "<" + std::string(entity) + ">") << b;
        EXPECT_EQ(Conv(t, page, false, O, U), page) << b;
        EXPECT_EQ(Conv(t, page, true, P, U), "<" + std::string(entity) + ">") << b;
    }
    EXPECT_EQ(seen, AccentTable::kEntryCount);
}

TEST(Utf8Conversion, OtherCharactersPassUnchangedAndStrayBytesAreWindows1252) {
    KeyTable t;
    const struct {
        const char* in;
        const char* accented;  // with accents on; with them off the page is unchanged
    } cases[] = {
        {"\xC3\x89\xC3\x80\xC3\x9F", "\xC3\x89\xC3\x80\xC3\x9F"},  // capital E acute, A grave, sharp s
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\x99", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\x99"},
        {"\xE9\x80\x80 \xEA\xB0\x80", "\xE9\x80\x80 \xEA\xB0\x80"},  // leads of the 1252 letters, in characters
        {"\xC2\xA4 \xC2\xB5 alone", "\xC2\xA4 \xC2\xB5 alone"},  // closing marks outside a reference are text
        // Bytes of no UTF-8 character, as a page declared UTF-8 but edited in Windows-1252 has.
        {"caf\xE9 \xA9 \xC9 \xC3", "caf&eacute; &#169; \xC9 \xC3"},
        {"\xE9\x80 \xF4\x90\x80\x80", "&eacute;\x80 &ocirc;\x90\x80\x80"},  // cut, and beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Conv(t, c.in, true, O, U), c.accented) << c.in;
        EXPECT_EQ(Conv(t, c.in, false, P, U), c.in) << c.in;
    }
}

TEST(Utf8Conversion, ReferencesByCharacters) {
    // c cedilla is C3 A7: in UTF-8 its second byte is the 1252 opening byte, never a mark.
    const std::string keys = MarkedUtf8(
        "#apport Name\n"
        "it's \xC3\xA9t\xC3\xA9\n"
        "#apport Pr\xC3\xA9nom\n"
        "Jos\xC3\xA9\n"
        "#apport Other\n"
        "see @name@ now\n"
        "#apport Open\n"
        "tail @Nam\n");
    const struct {
        const char* in;
        bool accents;
        KeyDialect dialect;
        const char* out;
    } cases[] = {
        {"a @Name@ b", false, O, "a it's \xC3\xA9t\xC3\xA9 b"},
        {"a @Name^ b", false, O, "a it\\'s \xC3\xA9t\xC3\xA9 b"},
        {"a @Name~ b", false, O, "a \nit\\'s \xC3\xA9t\xC3\xA9\n b"},
        {"@Other@", true, O, "see it's &eacute;t&eacute; now"},
        {"@PR\xC3\xA9NOM@", false, O, "Jos\xC3\xA9"},
        {"@nope@ @nope^ @nope~ @@", false, O, "@nope@ @nope@ @nope@ "},
        {"@nope@ @@", false, P, "###### ######"},
        {"fa\xC3\xA7" "ade \xC3\xA7", false, O, "fa\xC3\xA7" "ade \xC3\xA7"},
        {"fa\xC3\xA7" "ade", true, O, "fa&ccedil;ade"},
        {"@Open@", false, O, "tail @Nam"},
        {"ab @Na", false, O, "ab @Na"},
        {"ab @Na", false, P, "ab Na"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        KeyTable t = LoadedFrom(keys, c.dialect);
        ASSERT_EQ(t.KeyCount(), 4);
        EXPECT_EQ(t.Keys()[0].encoding, U);
        EXPECT_EQ(Conv(t, MarkedUtf8(c.in), c.accents, c.dialect, U), MarkedUtf8(c.out));
    }
}

TEST(Utf8Conversion, AWindows1252PageIsConvertedByBytesAsBefore) {
    // The bytes of a UTF-8 "é" in a page that is not UTF-8 as a whole are two 1252 characters.
    const std::string page = "caf\xC3\xA9 \xE9";
    ASSERT_EQ(EncodingSniffer::OfBytes(page), W);
    KeyTable t;
    EXPECT_EQ(Conv(t, page, true, O, W), "caf\xC3&#169; &eacute;");
    // And in a 1252 page c cedilla's byte pair C3 A7 opens a reference, as it always did.
    KeyTable k = LoadedFrom(Marked("#apport x\nX\n"));
    EXPECT_EQ(Conv(k, "\xC3\xA7x\xA7", false, O, W), "\xC3X");
}

TEST(Utf8Conversion, KeysFilesOfEitherEncodingInPagesOfEither) {
    const std::string keys1252 = Marked(
        "#apport Name\n"
        "caf\xE9 \xC9t\xE9 \x80\n"
        "#apport Pr\xE9nom\n"
        "J\n"
        "#apport Nest\n"
        "[@Pr\xE9nom@ @zz@]\n");
    const std::string keysUtf8 = MarkedUtf8(
        "#apport Name\n"
        "caf\xC3\xA9 \xCE\xA9 \xE2\x82\xAC\n"
        "#apport Pr\xC3\xA9nom\n"
        "J\n"
        "#apport Nest\n"
        "[@Pr\xC3\xA9nom@ @zz@]\n");
    const struct {
        const char* name;
        const std::string& keys;
        TextEncoding keysEncoding;
        std::string page;
        TextEncoding pageEncoding;
        bool accents;
        std::string out;
    } cases[] = {
        {"1252 value in a UTF-8 page", keys1252, W, MarkedUtf8("@Name@"), U, false,
         "caf\xC3\xA9 \xC3\x89t\xC3\xA9 \xE2\x82\xAC"},
        {"1252 value with entities", keys1252, W, MarkedUtf8("@Name@"), U, true, "caf&eacute; \xC3\x89t&eacute; \xE2\x82\xAC"},
        {"UTF-8 value in a 1252 page", keysUtf8, U, Marked("@Name@"), W, false, "caf\xE9 \xCE\xA9 \x80"},
        {"UTF-8 value with entities", keysUtf8, U, Marked("@Name@"), W, true, "caf&eacute; &#937; \x80"},
        {"1252 name from a UTF-8 page", keys1252, W, MarkedUtf8("<@pr\xC3\xA9nom@>"), U, false, "<J>"},
        {"UTF-8 name from a 1252 page", keysUtf8, U, Marked("<@PR\xE9NOM@>"), W, false, "<J>"},
        {"1252 marks in a value, UTF-8 page", keys1252, W, MarkedUtf8("@Nest@"), U, false, MarkedUtf8("[J @zz@]")},
        {"UTF-8 marks in a value, 1252 page", keysUtf8, U, Marked("@Nest@"), W, false, Marked("[J @zz@]")},
        {"byte-order mark before the first keyword", "\xEF\xBB\xBF#apport Name\nx\n", U, MarkedUtf8("@Name@"), U,
         false, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTable t = LoadedFrom(c.keys);
        ASSERT_FALSE(t.Keys().empty());
        EXPECT_EQ(t.Keys()[0].encoding, c.keysEncoding);
        EXPECT_EQ(Conv(t, c.page, c.accents, O, c.pageEncoding), c.out);
        // Kept expansions are per encoding: the other page's encoding, then this one again.
        const TextEncoding other = c.pageEncoding == U ? W : U;
        (void)Conv(t, c.page, c.accents, O, other);
        EXPECT_EQ(Conv(t, c.page, c.accents, O, c.pageEncoding), c.out);
    }
}

TEST(Utf8Conversion, LongKeysFileLinesAreCutBetweenCharacters) {
    // A value line as long as a line can be, with "é" across the limit: it is not split.
    const std::size_t limit = KeyTable::kOrvestaLineBytes;
    const std::string line = std::string(limit - 1, 'a') + "\xC3\xA9" + "b";
    KeyTable t = LoadedFrom("#apport L\n" + line + "\n");
    ASSERT_EQ(t.KeyCount(), 1);
    EXPECT_EQ(t.Keys()[0].encoding, U);
    EXPECT_EQ(t.Keys()[0].value, std::string(limit - 1, 'a') + " \xC3\xA9" + "b");
}

struct Sent {
    std::string bytes;
    std::size_t read = 0;  // bytes the reader handed out
};

Sent Upload(KeyTable* table, bool accents, const std::string& file, std::size_t chunk) {
    Sent s;
    std::size_t at = 0;
    const ChunkReader read = [&](char* buffer, std::size_t max, std::size_t& got) {
        got = std::min(max, file.size() - at);
        file.copy(buffer, got, at);
        at += got;
        s.read += got;
        return true;
    };
    TextEncoding encoding = W;
    EXPECT_TRUE(SniffTextEncoding(read, chunk, encoding));
    at = 0;
    const ChunkWriter write = [&](std::string_view bytes) {
        s.bytes.append(bytes);
        return true;
    };
    EXPECT_TRUE(RunTextUpload(read, write, table, accents, chunk, encoding).ok());
    return s;
}

TEST(Utf8Upload, CharactersAndReferencesCutByChunksComeOutWhole) {
    KeyTable t = LoadedFrom(MarkedUtf8("#apport Name\nv\xC3\xA9\n"));
    // Every kind of character at every offset from a chunk boundary.
    const std::string body = MarkedUtf8("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 @Name@ \xC2\xA9\r\n@nope^ \xC3\xA7");
    const std::string expected = MarkedUtf8("&eacute; \xE2\x82\xAC \xF0\x9F\x98\x80 v&eacute; &#169;\n@nope@ &ccedil;");
    for (std::size_t pad = 0; pad < 8; ++pad) {
        const std::string file = std::string(kFtpChunkBytes - pad, 'a') + body;
        EXPECT_EQ(Upload(&t, true, file, kFtpChunkBytes).bytes, std::string(kFtpChunkBytes - pad, 'a') + expected)
            << "pad " << pad;
    }
    for (std::size_t chunk = 1; chunk <= 9; ++chunk)
        EXPECT_EQ(Upload(&t, true, body, chunk).bytes, expected) << "chunk " << chunk;
    // Without a table nothing is converted, in any encoding: text mode only.
    EXPECT_EQ(Upload(nullptr, true, body, 3).bytes, MarkedUtf8("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 @Name@ \xC2\xA9\n@nope^ \xC3\xA7"));
}

TEST(Utf8Upload, APageDeclaredInItsHeadIsReadOnlyThatFarBeforehand) {
    KeyTable t;
    const std::string head = "<html><head><meta charset=utf-8></head><body>";
    const std::string file = head + std::string(10 * kFtpChunkBytes, 'x') + "\xE9";  // a stray byte
    const Sent s = Upload(&t, true, file, kFtpChunkBytes);
    EXPECT_EQ(s.read, kFtpChunkBytes + file.size());  // one chunk to decide, then the whole page
    EXPECT_EQ(s.bytes, file.substr(0, file.size() - 1) + "&eacute;");  // a stray 1252 letter
    // Without a declaration the whole page must be read to know it is UTF-8.
    const std::string plain = std::string(3 * kFtpChunkBytes, 'x') + "\xC3\xA9";
    const Sent p = Upload(&t, true, plain, kFtpChunkBytes);
    EXPECT_EQ(p.read, 2 * plain.size());
    EXPECT_EQ(p.bytes, std::string(3 * kFtpChunkBytes, 'x') + "&eacute;");
}

}  // namespace
}  // namespace orv
