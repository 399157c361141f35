#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "entries_page.h"
#include "program_group.h"
#include "texts.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

const fs::path kSystem = fs::path(ORV_SOURCE_DIR) / "res/system";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the system folder is given, per language: the files the program group names, a help page
// per topic whose links all lead to pages that are there, and an entries-page template with its
// three sections.
TEST(ShippedFiles, EveryLanguageHasItsSystemFiles) {
    for (const auto& [language, code] : {std::pair{Language::English, "us"}, std::pair{Language::French, "fra"}}) {
        SetLanguage(language);
        const ProgramGroupSpec group = CurrentProgramGroup(kSystem.parent_path().string(), "/program");
        for (const GroupItem& item : group.items) {
            const std::string name = fs::path(item.path).filename().string();
            if (name == "entrees.html" || item.path == "/program") continue;  // made by the program
            EXPECT_TRUE(fs::is_regular_file(kSystem / name)) << name;
        }

        const fs::path doc = kSystem / code / "orvplokdoc";
        for (const char* topic : {"index", "id_newftp", "id_propfic", "id_barres", "id_install"}) {
            const std::string page = ReadAll(doc / (std::string(topic) + ".html"));
            ASSERT_FALSE(page.empty()) << code << " " << topic;
            const std::regex link("href=\"([^\"#:]+)\"");
            for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it)
                EXPECT_TRUE(fs::is_regular_file(doc / (*it)[1].str())) << code << " " << topic << " -> " << (*it)[1];
        }

        EntriesTemplate page;
        ASSERT_TRUE(ReadEntriesTemplate((kSystem / code / "modele.htmlmm").string(), page)) << code;
        EXPECT_FALSE(page.head.empty());
        EXPECT_NE(page.item.find("\xC2\xA7W\xC2\xA7"), std::string::npos) << code;
        EXPECT_NE(page.tail.find("</html>"), std::string::npos) << code;
    }
    SetLanguage(Language::English);
}

}  // namespace
}  // namespace orv
