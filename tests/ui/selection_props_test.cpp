// The selection properties dialog from a right click in the listing, on a real entry: the
// boxes of a mixed selection, the flags the user changed saved by the document (read again by
// a new opening), a mixed box left alone, the update modes, and the actions shown.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "../app/dialog_driver.h"
#include "child_frame.h"
#include "listing_cells.h"
#include "listing_model.h"
#include "selection_props_dlg.h"
#include "ui_fixture.h"
#include "vasko_doc.h"
#include "vasko_view.h"

using namespace orv;

namespace {

int Row(CVaskoView& view, const char* name) {
    for (int r = 1; r < view.Listing().rowCount(); ++r) {
        const QString cell = view.Listing().data(view.Listing().index(r, COL_NAME)).toString();
        if (cell == QLatin1String(name)) return r;
    }
    return -1;
}

void SelectRows(CVaskoView& view, std::initializer_list<const char*> names) {
    view.Selection()->clearSelection();
    for (const char* name : names) {
        const int row = Row(view, name);
        QVERIFY2(row > 0, name);
        view.Selection()->select(view.Listing().index(row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A right click in the listing, as the user gives it.
void RightClick(CVaskoView& view) {
    QAbstractItemView* list = view.ListView();
    Q_EMIT list->customContextMenuRequested(QPoint(4, 4));
}

}  // namespace

class SelectionPropsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::UiRoot> m_root;
    QString m_plok;

    CVaskoView& View() { return *m_root->Frame().ActiveView(); }
    memofik* Node(const char* path) { return View().Document().Root()->FindByPath(path); }

    // Closes the entry's window (its document saves nothing more) and opens the entry again.
    void Reopen() {
        m_root->Frame().ActiveChild()->close();
        QApplication::processEvents();
        QVERIFY(m_root->Frame().OpenDocument(m_plok));
    }

private Q_SLOTS:
    void init() {
        m_root = std::make_unique<test::UiRoot>();
        m_plok = m_root->AddEntry("site", {"a.htm", "b.htm", "c.htm", "img/logo.png"});
        m_root->Frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_root->Frame()));
        QVERIFY(m_root->Frame().OpenDocument(m_plok));
    }
    void cleanup() { m_root.reset(); }

    void mixedSelectionChangesFlagsThatTheDocumentSaves() {
        test::DialogDriver driver;
        // The snapshot keeps what the server holds: first the pages are declared up to date.
        SelectRows(View(), {"a.htm", "b.htm", "c.htm"});
        driver.Expect<CSelectionPropsDlg>(
            [](CSelectionPropsDlg& d) { d.ActionButton(kSelUpToDate)->click(); });
        RightClick(View());
        QVERIFY(driver.Done());
        QCOMPARE(Node("a.htm")->State(), ST_FILE_OK);

        // One of them ignored, another denied.
        SelectRows(View(), {"b.htm"});
        driver.Expect<CSelectionPropsDlg>([](CSelectionPropsDlg& d) {
            QCOMPARE(d.ModeList()->count(), 3);  // one node: no "multiples actions"
            QVERIFY(!d.Box(kSelIgnore)->isTristate());
            d.Box(kSelIgnore)->click();
            d.Box(kSelDeny)->click();
            d.accept();
        });
        RightClick(View());
        QVERIFY(driver.Done());
        QVERIFY(Node("b.htm")->m_flags & NF_IGNORE);
        QCOMPARE(Node("b.htm")->State(), ST_FILE_EXCLUDED);  // ignore is a structural change

        // The three together: ignore and deny open mixed. Ignore is left mixed, deny turned on
        // for all, the update mode chosen; erase sources on.
        SelectRows(View(), {"a.htm", "b.htm", "c.htm"});
        driver.Expect<CSelectionPropsDlg>([](CSelectionPropsDlg& d) {
            QCOMPARE(d.Box(kSelIgnore)->checkState(), Qt::PartiallyChecked);
            QCOMPARE(d.Box(kSelDeny)->checkState(), Qt::PartiallyChecked);
            QCOMPARE(d.Box(kSelIgnoreInherited)->checkState(), Qt::Unchecked);
            QCOMPARE(d.ModeList()->count(), 4);
            QCOMPARE(d.ModeList()->currentIndex(), int(UM_REPLACE));
            QCOMPARE(qobject_cast<QPlainTextEdit*>(d.Control(kSelWebPaths))->toPlainText(),
                     QStringLiteral("a.htm\nb.htm\nc.htm"));
            QVERIFY(d.ActionButton(kSelUpdateWeb)->isVisibleTo(&d));
            QVERIFY(!d.ActionButton(kSelUpdateHere)->isVisibleTo(&d));
            QVERIFY(!d.ActionButton(kSelRename)->isVisibleTo(&d));
            QVERIFY(!d.ActionButton(kSelClearIncidents)->isVisibleTo(&d));
            d.Box(kSelDeny)->setCheckState(Qt::Checked);
            d.Box(kSelEraseSources)->click();
            d.ModeList()->setCurrentIndex(int(UM_APPEND));
            d.accept();
        });
        RightClick(View());
        QVERIFY(driver.Done());

        Reopen();
        for (const char* path : {"a.htm", "b.htm", "c.htm"}) {
            const memofik* n = Node(path);
            QVERIFY2(n, path);
            QVERIFY2(n->m_flags & NF_DENY, path);
            QVERIFY2(n->m_flags & NF_ERASE_SOURCES, path);
            QCOMPARE(ModeOf(n->m_flags), UM_APPEND);
        }
        QVERIFY(Node("b.htm")->m_flags & NF_IGNORE);
        QVERIFY(!(Node("a.htm")->m_flags & NF_IGNORE));
        QVERIFY(!(Node("c.htm")->m_flags & NF_IGNORE));
    }

    // "Needs an update" on a file only the server has forgets it: the node goes, and the
    // listing, refilled, no longer shows it.
    void needsUpdateDropsAServerOnlyFile() {
        CVaskoDoc& doc = View().Document();
        memofik tmpl(nullptr, "gone.htm", 0, 0, 1000, 0, 9);
        (void)doc.Root()->AddFarFile(tmpl, false);
        doc.Refresh();
        View().Refill();
        SelectRows(View(), {"gone.htm"});
        test::DialogDriver driver;
        driver.Expect<CSelectionPropsDlg>(
            [](CSelectionPropsDlg& d) { d.ActionButton(kSelNeedsUpdate)->click(); });
        RightClick(View());
        QVERIFY(driver.Done());
        QCOMPARE(Row(View(), "gone.htm"), -1);
        QVERIFY(!Node("gone.htm"));
        QVERIFY(Row(View(), "a.htm") > 0);
    }

    // Nothing selected: the shown folder alone, with its subtree counts and itself.
    void nothingSelectedIsTheShownFolder() {
        test::DialogDriver driver;
        View().OpenFolder(static_cast<memodir*>(Node("img")));
        View().Selection()->clearSelection();
        QString files, folders;
        driver.Expect<CSelectionPropsDlg>([&](CSelectionPropsDlg& d) {
            files = qobject_cast<QLineEdit*>(d.Control(kSelLocalFiles))->text();
            folders = qobject_cast<QLineEdit*>(d.Control(kSelLocalFolders))->text();
            d.reject();
        });
        RightClick(View());
        QVERIFY(driver.Done());
        QCOMPARE(files, QStringLiteral("1"));
        QCOMPARE(folders, QStringLiteral("1"));
    }

    // A write-only entry: import, deny and erase sources cannot be changed.
    void restrictedEntryDisablesTheServerBoxes() {
        const QString plok = m_root->AddEntry("push", {"x.htm"}, "ftp.example.org", CT_FTP_WRITE);
        QVERIFY(m_root->Frame().OpenDocument(plok));
        SelectRows(View(), {"x.htm"});
        test::DialogDriver driver;
        bool disabled = false;
        driver.Expect<CSelectionPropsDlg>([&](CSelectionPropsDlg& d) {
            disabled = !d.Box(kSelImport)->isEnabled() && !d.Box(kSelDeny)->isEnabled() &&
                       !d.Box(kSelEraseSources)->isEnabled() && !d.Box(kSelImportInherited)->isEnabled() &&
                       d.Box(kSelIgnore)->isEnabled();
            d.reject();
        });
        RightClick(View());
        QVERIFY(driver.Done());
        QVERIFY(disabled);
    }
};

QTEST_MAIN(SelectionPropsTest)
#include "selection_props_test.moc"
