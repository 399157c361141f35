// Entries-page template on arbitrary bytes: the sections are single lines, and entries full of
// markup and markers change nothing of the page's markup: the page built for them holds exactly
// the markup characters of the page built for harmless entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "entries_page.h"

namespace {

orv::ConnectionEntry Entry(const std::string& server, const std::string& value) {
    orv::ConnectionEntry e;
    e.serverUrl = server;
    e.login = value;
    e.localFolder = value;
    e.webAddress = value;
    e.subAccountFolder = value;
    return e;
}

std::size_t Markup(const std::string& page) {
    std::size_t n = 0;
    for (const char c : page) n += c == '<' || c == '>' || c == '"' || c == '\'';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > orv::kMaxTemplateSize) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const orv::EntriesTemplate page = orv::ParseEntriesTemplate(bytes);
    for (const std::string* s : {&page.head, &page.item, &page.tail})
        if (s->find_first_of("\r\n") != std::string::npos || s->size() > size) std::abort();

    const std::string hostile = "<a href=\"x\" title='y'>\xC2\xA7L\xC2\xA7\xA7W\xA7&amp;</a>";
    const orv::DriveMap drives{{'q', "/srv/<q>\"'"}};
    const std::vector<orv::ConnectionEntry> harmless = {Entry("ftp.example.org", "v"), Entry("q", "v")};
    const std::vector<orv::ConnectionEntry> evil = {Entry("<ftp>\"'", hostile), Entry("q", hostile)};
    const std::string a = orv::BuildEntriesPage(page, harmless, drives);
    const std::string b = orv::BuildEntriesPage(page, evil, drives);
    if (Markup(a) != Markup(b)) std::abort();
    return 0;
}
