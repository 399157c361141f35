// The comparison window on a large entry, offscreen, against the same work without a window:
//  (a) opening an entry of FILES files (one folder holding BIG of them) until its listing is
//      painted, against the document's own open without a window (target <= 1.3x);
//  (b) showing the BIG-entry folder and scrolling it from top to bottom, in each of the three
//      looks (total and the slowest step);
//  (c) the longest stall of the event loop while the window updates UPLOAD files to a loopback
//      pyftpdlib server through the transfer dialog (target <= 50 ms).
//
//   window_bench [FILES [BIG [UPLOAD]]]     (default 100000 20000 20000; UPLOAD 0 skips (c))

#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_settings.h"
#include "child_frame.h"
#include "command_table.h"
#include "connection_entry.h"
#include "ftp_far_side.h"
#include "headless_runner.h"
#include "listing_cells.h"
#include "listing_model.h"
#include "local_far_side.h"
#include "main_frame.h"
#include "parameters_file.h"
#include "site_bench_common.h"
#include "temp_dir.h"
#include "test_servers.h"
#include "vasko_app.h"
#include "vasko_doc.h"
#include "vasko_view.h"

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::SecondsSince;

namespace {

// `files` small files: `big` of them in "big/", the others 50 to a folder.
void MakeLargeSite(const fs::path& local, int files, int big) {
    fs::create_directories(local / "big");
    for (int i = 0; i < files; ++i) {
        const fs::path path =
            i < big ? local / "big" / ("page" + std::to_string(i) + ".html")
                    : local / ("part" + std::to_string(i / 50)) / ("f" + std::to_string(i) + ".gif");
        if (i >= big && i % 50 == 0) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "file " << i << '\n';
    }
}

bool MakeOfflineEntry(const fs::path& appRoot, const std::string& name, const fs::path& local) {
    fs::create_directories(appRoot / "0 0systeme");
    fs::create_directories(appRoot / name);
    fs::copy_file(fs::path(ORV_SOURCE_DIR) / "res/system/plok", appRoot / "0 0systeme/plok",
                  fs::copy_options::overwrite_existing);
    orv::ConnectionEntry entry;
    entry.name = name;
    entry.serverUrl = "ftp.invalid";
    entry.login = "me";
    entry.localFolder = local.string();
    entry.subAccountFolder = "www";
    return orv::SaveParameters(entry, appRoot.string());
}

double OpenWithoutWindow(const fs::path& appRoot, const std::string& name, const std::string& plok,
                         bool markSynced) {
    orv::HeadlessRunner host(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}));
    const Clock::time_point start = Clock::now();
    orv::CVaskoDoc doc(host, appRoot.string(), name, plok);
    if (!doc.OnOpenDocument()) return -1;
    const double seconds = SecondsSince(start);
    // A site in step with its server: the snapshot knows every file on both sides.
    if (markSynced) {
        (void)doc.Root()->MarkSynchronized(false);
        doc.Refresh();
        (void)doc.Save();
    }
    return seconds;
}

double OpenInWindow(orv::CMainFrame& frame, const std::string& plok) {
    const Clock::time_point start = Clock::now();
    if (!frame.OpenDocument(QString::fromStdString(plok))) return -1;
    QApplication::processEvents();
    frame.ActiveView()->ListView()->viewport()->repaint();
    return SecondsSince(start);
}

void CloseWindow(orv::CMainFrame& frame) {
    if (orv::CChildFrame* child = frame.ActiveChild()) child->close();
    QApplication::processEvents();
}

// Pages down from top to bottom, painting each page; the total and the slowest page.
void ScrollThrough(QAbstractItemView& view, double& total, double& slowest, int& pages) {
    QScrollBar* bar = view.verticalScrollBar();
    if (bar->maximum() == 0) bar = view.horizontalScrollBar();  // the icon looks flow sideways
    bar->setValue(0);
    total = 0;
    slowest = 0;
    pages = 0;
    for (int v = 0;; v += std::max(1, bar->pageStep())) {
        const Clock::time_point start = Clock::now();
        bar->setValue(std::min(v, bar->maximum()));
        view.viewport()->repaint();
        const double s = SecondsSince(start);
        total += s;
        slowest = std::max(slowest, s);
        ++pages;
        if (v >= bar->maximum()) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int big = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int upload = argc > 3 ? std::atoi(argv[3]) : 20000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    orv::test::TempDir temp;
    ::setenv("XDG_CONFIG_HOME", (fs::path(temp.Path()) / "config").c_str(), 1);
    QApplication qapp(argc, argv);
    orv::SetLanguage(orv::Language::English);
    orv::CVaskoApp app;
    const fs::path appRoot = fs::path(temp.Path()) / "root";
    app.m_settings.racpseudoftp = QString::fromStdString(appRoot.string());
    orv::CMainFrame frame;
    app.SetMainFrame(&frame);
    frame.resize(1200, 800);
    frame.show();

    // (a)
    const fs::path local = fs::path(temp.Path()) / "large";
    Clock::time_point start = Clock::now();
    MakeLargeSite(local, files, big);
    std::printf("site: %d files, %d in one folder (made in %.1f s)\n", files, big, SecondsSince(start));
    if (!MakeOfflineEntry(appRoot, "large", local)) return 1;
    const std::string plok = (appRoot / "large/plok").string();
    (void)OpenWithoutWindow(appRoot, "large", plok, true);  // also warms the disk cache
    double bare = 1e9, windowed = 1e9;
    for (int round = 0; round < 3; ++round) {
        bare = std::min(bare, OpenWithoutWindow(appRoot, "large", plok, false));
        windowed = std::min(windowed, OpenInWindow(frame, plok));
        if (round < 2) CloseWindow(frame);
    }
    std::printf(
        "(a) open to listing shown: window %.3f s, without window %.3f s, ratio %.2f (target <= 1.3)\n",
        windowed, bare, windowed / bare);

    // (b)
    orv::CVaskoView& view = *frame.ActiveView();
    orv::memofik* folder = view.Document().Root()->FindByPath("big");
    if (!folder || !folder->IsFolder()) return 1;
    {
        view.OpenFolder(static_cast<orv::memodir*>(folder));
        orv::CListingModel& model = view.Listing();
        for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::TextAlignmentRole),
                         int(Qt::ForegroundRole)}) {
            start = Clock::now();
            for (int r = 0; r < model.rowCount(); ++r)
                for (int c = 0; c < orv::kListColumnCount; ++c) (void)model.data(model.index(r, c), role);
            std::printf("    cells of role %d: %.2f us each\n", role,
                        SecondsSince(start) * 1e6 / (model.rowCount() * 6.0));
        }
    }
    for (const char* look : {"details", "small icons", "large icons"}) {
        start = Clock::now();
        view.OpenFolder(static_cast<orv::memodir*>(folder));
        QApplication::processEvents();
        view.ListView()->viewport()->repaint();
        const double shown = SecondsSince(start);
        double total = 0, slowest = 0;
        int pages = 0;
        ScrollThrough(*view.ListView(), total, slowest, pages);
        std::printf(
            "(b) %s: %d rows shown in %.3f s; scrolled through %d pages in %.3f s, slowest page %.1f ms\n",
            look, view.Listing().rowCount(), shown, pages, total, slowest * 1000);
        (void)frame.RunCommand(orv::cmd::kAspect);
    }
    (void)frame.RunCommand(orv::cmd::kAspect);
    CloseWindow(frame);
    if (upload <= 0) return 0;

    // (c)
    std::string why;
    auto server = orv::test::TestServer::Start(orv::test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", why.c_str());
        return 1;
    }
    const fs::path master = fs::path(temp.Path()) / "master";
    orv::bench::MakeSite(master, upload,
                         static_cast<std::int64_t>(upload) * 200);  // within the default allowed space
    if (!orv::bench::MakeEntry(temp.Path(), "upload", *server, master, "site/up")) return 1;
    if (!frame.OpenDocument(QString::fromStdString((appRoot / "upload/plok").string()))) return 1;
    app.SetUnattended(true);  // no confirmation; the dialog closes by itself

    QElapsedTimer clock;
    qint64 last = 0, stallDialog = 0, stallAll = 0;
    bool dialogSeen = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - last;
        last = now;
        stallAll = std::max(stallAll, gap);
        if (QApplication::activeModalWidget()) {
            dialogSeen = true;
            stallDialog = std::max(stallDialog, gap);
        }
    });
    clock.start();
    tick.start();
    start = Clock::now();
    const bool ran = frame.RunCommand(orv::cmd::kUpdateAll);
    const double seconds = SecondsSince(start);
    // The work after the dialog (refresh, save, refill) ran outside any event loop.
    stallAll = std::max(stallAll, clock.elapsed() - last);
    tick.stop();
    app.SetUnattended(false);
    const std::size_t sent = orv::bench::CountFiles(server->Site() / "up");
    std::printf(
        "(c) update of %d files: %s in %.1f s, %zu files on the server; longest event-loop stall %lld ms "
        "while the transfer dialog ran%s, %lld ms over the whole command (target <= 50)\n",
        upload, ran ? "ran" : "did not run", seconds, sent, static_cast<long long>(stallDialog),
        dialogSeen ? "" : " (no dialog seen)", static_cast<long long>(stallAll));
    CloseWindow(frame);
    app.SetMainFrame(nullptr);
    return 0;
}
