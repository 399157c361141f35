/*
 * Builds the desktop side's dialogs with sample content and returns them in a list.
 * MakeDesktopDialogSamples takes the root and the language from the running application when there
 * is one, and otherwise falls back to the home folder and "us". The properties dialog describes
 * tree nodes, so SampleProperties first builds a small tree and then ties its lifetime to the
 * dialog.
 */
#include "desktop_samples.h"

#include <QDir>
#include <QFileInfo>

#include "about_dlg.h"
#include "folder_picker_dlg.h"
#include "options_dlg.h"
#include "selection_props_dlg.h"
#include "tip_dlg.h"
#include "tips_file.h"
#include "tree.h"
#include "vasko_app.h"

namespace orv {

namespace {

// Three pages of a site, the selection of the sample dialog; they live as long as the dialog.
class SampleSelection : public QObject {
public:
    memodir root{4, nullptr, std::string{}, NF_HERE | NF_FAR, 0, 0, 0.0, 0.0};
};

QWidget* SampleProperties(QWidget* parent) {
    auto* sample = new SampleSelection;
    SelectionSummary s;
    const char* const pages[] = {"index.html", "news/2024.html", "news/harbour.html"};
    for (const char* page : pages) {
        auto node = std::make_unique<memofik>(&sample->root, page, NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
        // The summary keeps a bare pointer to a node that the tree owns, so it is taken before the
        // move empties `node`.
        s.nodes.push_back(node.get());
        sample->root.AppendChild(std::move(node));
        s.web.paths.emplace_back(page);
        s.local.paths.push_back(std::string("/home/me/site/") + page);
    }
    // The whole struct is replaced here, so the paths gathered in the loop are passed back in.
    s.web = {s.web.paths, 18744, 3, 0, false, 0};
    s.local = {s.local.paths, 19210, 3, 0, false, 0};
    s.deny = TS_MIXED;
    s.ignore = TS_OFF;
    s.import = TS_OFF;
    s.eraseSources = TS_OFF;
    s.updateMode = UM_REPLACE;
    s.incidentPresent = true;
    auto* dialog = new CSelectionPropsDlg(s, parent);
    // As a child, the tree is deleted by the QObject destructor, after the dialog's own destructor
    // has run.
    sample->setParent(dialog);
    return dialog;
}

}  // namespace

QList<QWidget*> MakeDesktopDialogSamples(QWidget* parent) {
    const QString root = CVaskoApp::Instance() ? App().Root() : QDir::homePath();
    const QString example = root + QStringLiteral("/0 example/local");
    QList<QWidget*> samples;
    samples << SampleProperties(parent);
    samples << new CFolderPickerDlg(512, QFileInfo(example).isDir() ? example : root, parent);
    samples << new COptionsDlg(parent);
    const QString patois = CVaskoApp::Instance() ? App().m_settings.patois : QStringLiteral("us");
    samples << new CTipDlg(QString::fromStdString(TipsFilePath(root.toStdString(), patois.toStdString())),
                           parent, false);
    samples << new CAboutDlg(parent);
    return samples;
}

}  // namespace orv
