// The folder picker on real folders: the tree opening along the starting folder, sub-folders
// read only when opened, hidden folders as a file manager shows them, a new folder made and
// selected, the system's root refused, and the kinds of volumes.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "../app/dialog_driver.h"
#include "folder_picker_dlg.h"
#include "name_dlg.h"
#include "temp_dir.h"
#include "vasko_app.h"

using namespace orv;

// Runs the folder picker on a small directory tree that init() builds anew before each test
// function and cleanup() releases after it. Most pickers get a single volume rooted at that tree,
// so what they show does not depend on the disks of the machine. The tests drive the tree widget
// and the dialog calls directly, then compare items, paths and the disk itself. The sorting of
// volumes into kinds is checked separately from a table, without any picker, and only the last
// test asks the real system for its volumes.
class FolderPickerTest : public QObject {
    Q_OBJECT
private:
    CVaskoApp m_app;
    // Null outside the span from init() to cleanup(), so Base(), At() and Volumes() may be called
    // only while a test function runs.
    std::unique_ptr<test::TempDir> m_dir;

    QString Base() const { return QString::fromStdString(m_dir->Path()); }
    // rel is joined with one slash, so it must not begin with one: At("site") is Base() followed
    // by "/site". Its bytes are read as Latin-1, so keep names to plain ASCII.
    QString At(const char* rel) const { return Base() + u'/' + QLatin1String(rel); }
    std::vector<PickerVolume> Volumes() const {
        return {{Base(), QStringLiteral("test"), VolumeKind::Fixed}};
    }

    // Lists only the children already in the tree, in the order shown. A folder that was not
    // expanded yet gives an empty list, so expand it before calling.
    static QStringList Children(QTreeWidgetItem* item) {
        QStringList names;
        for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
        return names;
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::TempDir>();
        for (const char* d :
             {"site/pages/2024", "site/Archive", "site/.git/objects", "site/secret", "files-only"})
            m_dir->MakeDir(d);
        // The .hidden file lists names a file manager leaves out of that folder. "secret" has no
        // leading dot, so this entry alone makes it hidden, while ".git" is hidden by its name.
        m_dir->Write("site/.hidden", "secret\n");
        m_dir->Write("files-only/readme.txt", "x");
    }
    void cleanup() { m_dir.reset(); }

    void opensAlongTheStartingFolder() {
        CFolderPickerDlg picker(512, At("site/pages"), nullptr, Volumes());
        QTreeWidgetItem* current = picker.Tree()->currentItem();
        // A failed QVERIFY returns from the test function, which keeps the lines below from using
        // a null item.
        QVERIFY(current);
        QCOMPARE(current->text(0), QStringLiteral("pages"));
        QCOMPARE(picker.CurrentText(), At("site/pages"));
        QVERIFY(current->parent()->isExpanded());
        QCOMPARE(picker.windowTitle(), QString::fromStdString(LoadText(512)));
        // Folders are sorted by name, letter case aside; files never show.
        QCOMPARE(Children(current->parent()),
                 (QStringList{QStringLiteral("Archive"), QStringLiteral("pages")}));
        // "pages" has a sub-folder, not read yet; a folder of files only has no button.
        QCOMPARE(current->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // ShowIndicator draws the expand button even with no child items, so the tree can offer to
        // open a folder before its contents are loaded.
        QCOMPARE(current->childCount(), 0);
        QCOMPARE(picker.ItemOf(At("files-only"))->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

        // A starting folder that does not exist opens as far as its folders go.
        CFolderPickerDlg partial(512, At("site/gone/deeper"), nullptr, Volumes());
        // "site" exists and "gone" does not, so the walk stops at "site" and never gets to
        // "deeper".
        QCOMPARE(partial.CurrentText(), At("site"));
    }

    void hiddenFoldersAsAFileManagerShowsThem() {
        CFolderPickerDlg picker(512, At("site"), nullptr, Volumes());
        QTreeWidgetItem* site = picker.Tree()->currentItem();
        picker.Tree()->expandItem(site);
        QCOMPARE(Children(site), (QStringList{QStringLiteral("Archive"), QStringLiteral("pages")}));
        picker.SetShowHidden(true);
        // Looked up again by path, so that the test does not rely on the earlier item pointer
        // surviving the switch.
        site = picker.ItemOf(At("site"));
        QVERIFY(site);
        picker.Tree()->expandItem(site);
        // The four are .git, Archive, pages and secret; .hidden is a file and does not count.
        QCOMPARE(Children(site).size(), 4);
        QVERIFY(Children(site).contains(QStringLiteral(".git")));
        QVERIFY(Children(site).contains(QStringLiteral("secret")));

        // A starting folder inside a hidden one can be shown: hidden folders are shown then.
        CFolderPickerDlg inside(512, At("site/.git/objects"), nullptr, Volumes());
        QCOMPARE(inside.CurrentText(), At("site/.git/objects"));
        QVERIFY(inside.findChild<QCheckBox*>()->isChecked());
    }

    void newFolderIsMadeAndSelected() {
        CFolderPickerDlg picker(512, At("site/pages"), nullptr, Volumes());
        test::DialogDriver driver;
        QString prompt;
        // The handler has to be in place before NewFolder() brings up the name dialog. It only
        // copies the prompt out, because a failing QCOMPARE in here would return from the lambda
        // and not from the test.
        driver.Expect<CNameDlg>([&](CNameDlg& d) {
            prompt = d.findChild<QLabel*>()->text();
            d.findChild<QLineEdit*>()->setText(QStringLiteral("new one"));
            d.accept();
        });
        picker.NewFolder();
        QVERIFY(driver.Done());
        QCOMPARE(prompt, QString::fromStdString(FormatText(LoadText(786), At("site/pages").toStdString())));
        // Asks the disk before accept() is called: the folder is made by NewFolder() itself, not
        // on closing the picker.
        QVERIFY(QFileInfo(At("site/pages/new one")).isDir());
        QCOMPARE(picker.CurrentText(), At("site/pages/new one"));
        QCOMPARE(picker.Tree()->currentItem()->text(0), QStringLiteral("new one"));
        picker.accept();
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.Path(), At("site/pages/new one"));
    }

    // The whole system is not accepted; a removable volume is not read until it is opened, and
    // one that cannot be read keeps its button.
    void rootRefusedAndRemovableVolumesReadLate() {
        // init() never makes this folder, so reading it fails as it would for a drive with no
        // medium.
        const QString missing = At("no-medium");
        CFolderPickerDlg picker(
            512, QStringLiteral("/"), nullptr,
            {{QStringLiteral("/"), {}, VolumeKind::Fixed}, {missing, {}, VolumeKind::Removable}});
        QCOMPARE(picker.CurrentText(), QStringLiteral("/"));
        picker.accept();
        // A new QDialog has the result Rejected, and it must still be so after accept() with "/"
        // selected.
        QVERIFY(picker.result() != QDialog::Accepted);
        QTreeWidgetItem* removable = picker.Tree()->topLevelItem(1);
        QCOMPARE(removable->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        picker.Tree()->expandItem(removable);
        // The failed reading leaves the item folded, and the button that remains lets the user try
        // again.
        QVERIFY(!removable->isExpanded());
        QCOMPARE(removable->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }

    void volumeKinds_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<int>("kind");
        QTest::newRow("disk") << QByteArray("ext4") << QByteArray("/dev/nvme0n1p2") << false
                              << int(VolumeKind::Fixed);
        QTest::newRow("stick") << QByteArray("vfat") << QByteArray("/dev/sdb1") << true
                               << int(VolumeKind::Removable);
        QTest::newRow("disc") << QByteArray("iso9660") << QByteArray("/dev/sr0") << true
                              << int(VolumeKind::Optical);
        // The removable flag is false here and the kind is still Optical, so the flag alone does
        // not decide.
        QTest::newRow("dvd by device")
            << QByteArray("udf") << QByteArray("/dev/sr1") << false << int(VolumeKind::Optical);
        QTest::newRow("share") << QByteArray("nfs4") << QByteArray("server:/export") << false
                               << int(VolumeKind::Network);
        QTest::newRow("samba") << QByteArray("cifs") << QByteArray("//server/share") << false
                               << int(VolumeKind::Network);
        QTest::newRow("memory") << QByteArray("tmpfs") << QByteArray("tmpfs") << false
                                << int(VolumeKind::Ram);
    }
    void volumeKinds() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, device);
        QFETCH(bool, removable);
        QFETCH(int, kind);
        QCOMPARE(int(ClassifyVolume(type, device, removable)), kind);
    }

    void systemVolumesStartWithTheRoot() {
        const std::vector<PickerVolume> volumes = SystemVolumes();
        QVERIFY(!volumes.empty());
        // Only what holds on any machine with a Unix file system is checked, as the other volumes
        // differ from one to the next.
        QCOMPARE(volumes.front().root, QStringLiteral("/"));
    }
};

QTEST_MAIN(FolderPickerTest)
#include "folder_picker_test.moc"
