#pragma once
// What the Qt tests of the dialogs share: an application object on a throw-away root (its
// settings in the test's own configuration folder), made fresh when a test needs a clean
// unattended status, and the settings sections a test touches cleared.

#include <QSettings>
#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app_settings.h"
#include "temp_dir.h"
#include "texts.h"
#include "vasko_app.h"

namespace orv::test {

inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AppFixture {
public:
    AppFixture() { Fresh(); }

    // A new application object, attended, in English, on the fixture's root.
    void Fresh() {
        auto app = std::make_unique<CVaskoApp>();  // the newest one is App()
        m_app.swap(app);
        app.reset();
        SetLanguage(Language::English);
        m_app->m_settings.racpseudoftp = QString::fromStdString(m_root.Path());
    }
    CVaskoApp& app() { return *m_app; }
    const TempDir& Root() const { return m_root; }
    // Gives the root the system folder with the template snapshot.
    void InstallSystemFolder() const {
        m_root.MakeDir("0 0systeme");
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok",
                                   m_root / "0 0systeme/plok",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    static void ClearSection(const QString& section) {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenhold"),
                        QStringLiteral("Orvesta"));
        store.remove(section);
        store.sync();
    }

private:
    TempDir m_root;
    std::unique_ptr<CVaskoApp> m_app;
};

}  // namespace orv::test
