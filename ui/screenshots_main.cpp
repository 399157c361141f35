// Renders Orvesta's windows to PNG files without a display, for the README and for review:
//
//     orvesta_screenshots OUTDIR ROOT
//
// ROOT is an installed application root; its example entry is opened (made from the shipped
// sample when the root has none). Every picture is made in English and in French: the main
// window without an entry (with the gadget), with the entry in each look, the to-do text, the
// dangerous mode and a conflict left by a run, the installation dialog, each dialog with sample
// contents; and once the two splash pictures and a sheet of the state pictures.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTreeView>
#include <cstdio>

#include "app_icons.h"
#include "app_settings.h"
#include "child_frame.h"
#include "command_table.h"
#include "dialog_samples.h"
#include "example_entry.h"
#include "install_dlg.h"
#include "language.h"
#include "listing_cells.h"
#include "main_frame.h"
#include "splash_wnd.h"
#include "tree.h"
#include "vasko_app.h"
#include "vasko_doc.h"
#include "vasko_view.h"

using namespace orv;

namespace {

// The example entry of the root (a folder with a parameters file whose name says so), else any.
QString FindEntry(const QString& root) {
    QString any;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.startsWith(u'0') || !QFileInfo::exists(root + u'/' + name + QStringLiteral("/tumb")))
            continue;
        if (name.contains(QStringLiteral("example"))) return name;
        if (any.isEmpty()) any = name;
    }
    return any;
}

bool Save(QWidget& widget, const QString& path) {
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Every state picture at 16 and 32 pixels, one column per slot.
bool SaveStateIcons(const QString& path) {
    const int cell = 40;
    QImage sheet(cell * 20, cell * 3 * 2, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int slot = 0; slot < kIconSlotCount; ++slot) {
        const int x = (slot % 20) * cell, y = (slot / 20) * cell * 2;
        p.drawPixmap(x + 12, y + 2, StateIcon(slot).pixmap(16, 16));
        p.drawPixmap(x + 4, y + 20, StateIcon(slot).pixmap(32, 32));
    }
    p.end();
    const bool ok = sheet.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A file of a folder below the root (so that the folder tree shows a mark too), else null.
memofik* FileInSubfolder(memodir& root) {
    for (int i = 0; i < root.ChildCount(); ++i) {
        auto* folder = dynamic_cast<memodir*>(root.Child(i));
        if (!folder) continue;
        for (int j = 0; j < folder->ChildCount(); ++j) {
            memofik* child = folder->Child(j);
            if (child && !child->IsFolder()) return child;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR ROOT\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString root = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(out);

    CVaskoApp app;
    LoadSettings(app.m_settings);
    app.m_settings.racpseudoftp = root;
    QString entry = FindEntry(root);
    if (entry.isEmpty()) {
        ExampleEntry made;
        QString error;
        if (!CreateExampleEntry(root, ExampleSampleFolder(root, root), made, &error)) {
            std::fprintf(stderr, "no entry in %s and no example could be made: %s\n", qPrintable(root),
                         qPrintable(error));
            return 1;
        }
        entry = made.name;
    }
    const QString plok = root + u'/' + entry + QStringLiteral("/plok");

    CMainFrame frame;
    app.SetMainFrame(&frame);
    frame.resize(1180, 720);
    frame.show();
    bool ok = SaveStateIcons(out + QStringLiteral("/state-icons.png"));
    for (int which : {0, 1}) {
        const QString path = out + QStringLiteral("/splash-%1.png").arg(which + 1);
        const bool saved = CSplashWnd::Picture(which, frame.devicePixelRatioF()).save(path);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
        ok = saved && ok;
    }
    for (const Language language : {Language::English, Language::French}) {
        app.SwitchLanguage(language);
        const QString tag = language == Language::French ? QStringLiteral("fr") : QStringLiteral("en");
        auto name = [&](const char* what) {
            return out + QStringLiteral("/%1-%2.png").arg(QLatin1String(what), tag);
        };

        frame.CreateGadget();
        ok = Save(frame, name("main-no-entry")) && ok;
        frame.DestroyGadget();

        if (!frame.OpenDocument(plok)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(plok));
            return 1;
        }
        CVaskoView* view = frame.ActiveView();
        view->FolderView()->expandAll();
        view->OpenFolder(view->Document().Root());
        ok = Save(frame, name("main-window")) && ok;
        // A page the last run left alone for a conflict, as the window shows it after that run.
        if (memofik* page = FileInSubfolder(*view->Document().Root())) {
            page->m_flags |= NF_CONFLICT;
            view->Document().Refresh();
            view->FillTree(page->m_parent);
            view->FolderView()->expandAll();
            view->OpenFolder(page->m_parent);
            ok = Save(frame, name("main-conflict")) && ok;
            page->m_flags &= ~NF_CONFLICT;
            view->Document().Refresh();
            view->FillTree(nullptr);
            view->FolderView()->expandAll();
            view->OpenFolder(view->Document().Root());
        }
        (void)frame.RunCommand(cmd::kTodo);
        ok = Save(frame, name("main-todo")) && ok;
        (void)frame.RunCommand(cmd::kBackToListing);
        (void)frame.RunCommand(cmd::kDangerOn);
        ok = Save(frame, name("main-dangerous")) && ok;
        (void)frame.RunCommand(cmd::kDangerOff);
        for (const char* look : {"main-small-icons", "main-large-icons"}) {
            (void)frame.RunCommand(cmd::kAspect);
            ok = Save(frame, name(look)) && ok;
        }
        (void)frame.RunCommand(cmd::kAspect);
        frame.ActiveChild()->close();
        QApplication::processEvents();

        // The installation dialog of the first start, as the root stands.
        {
            CInstallDlg install(&frame);
            install.adjustSize();
            install.show();
            ok = Save(install, name("dialog-install")) && ok;
        }

        // The dialogs, with sample contents, each as a window of its own.
        for (QWidget* dialog : MakeDialogSamples(&frame)) {
            dialog->adjustSize();
            dialog->show();
            QApplication::processEvents();
            const QByteArray what = dialog->objectName().toLatin1();
            ok = Save(*dialog, name(("dialog-" + what).constData())) && ok;
            delete dialog;
        }
    }
    app.SetMainFrame(nullptr);
    return ok ? 0 : 1;
}
