#pragma once
// A throw-away application root for the window tests: the system folder's template snapshot,
// and entries made on demand with a local folder of given files. The application object points
// at it and the main frame is made the application's.
//
//     UiRoot root;
//     const QString plok = root.AddEntry("site", {"index.html", "img/logo.png"});
//     QVERIFY(root.Frame().OpenDocument(plok));

#include <QApplication>
#include <QFile>
#include <QString>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "connection_entry.h"
#include "main_frame.h"
#include "parameters_file.h"
#include "temp_dir.h"
#include "vasko_app.h"

namespace orv::test {

class UiRoot {
public:
    UiRoot() {
        std::filesystem::create_directories(m_dir / "root/0 0systeme");
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok",
                                   m_dir / "root/0 0systeme/plok");
        m_app.m_settings.racpseudoftp = Root();
        m_frame = std::make_unique<CMainFrame>();
        m_app.SetMainFrame(m_frame.get());
        m_frame->resize(900, 600);
    }
    ~UiRoot() {
        m_frame.reset();
        m_app.SetMainFrame(nullptr);
    }

    QString Root() const { return QString::fromStdString(m_dir / "root"); }
    CVaskoApp& App() { return m_app; }
    CMainFrame& Frame() { return *m_frame; }

    // Makes entry `name` whose local folder holds `files` (a name ending in '/' is an empty
    // folder); returns its snapshot path.
    QString AddEntry(const std::string& name, std::initializer_list<std::string> files,
                     const std::string& serverUrl = "ftp.example.org", int connectionType = CT_FTP_BOTH) {
        const std::string local = m_dir / ("local-" + name);
        std::filesystem::create_directories(local);
        for (const std::string& f : files) {
            if (!f.empty() && f.back() == '/') {
                std::filesystem::create_directories(local + "/" + f);
                continue;
            }
            std::filesystem::create_directories(std::filesystem::path(local + "/" + f).parent_path());
            m_dir.Write("local-" + name + "/" + f, "content of " + f);
        }
        ConnectionEntry entry;
        entry.name = name;
        entry.serverUrl = serverUrl;
        entry.login = "me";
        entry.localFolder = local;
        entry.subAccountFolder = "www";
        entry.connectionType = connectionType;
        std::filesystem::create_directories(m_dir / ("root/" + name));
        if (!SaveParameters(entry, Root().toStdString())) return {};
        return Root() + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral("/plok");
    }
    std::string LocalFolder(const std::string& name) const { return m_dir / ("local-" + name); }

private:
    TempDir m_dir;
    CVaskoApp m_app;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace orv::test
