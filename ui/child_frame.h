#pragma once
// CChildFrame: the window of one open entry inside the main frame. It owns the entry's
// document, the UiHost the document reports through, and the document's one view.
// User-interface thread only.

#include <QMdiSubWindow>
#include <memory>

namespace orv {

class CVaskoDoc;
class CVaskoView;
class QtUiHost;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // Creates the document of the snapshot at `snapshotPath` (<root>/<entry>/plok) and reads it;
    // Open() tells whether that worked. The frame is shown maximized by the caller.
    explicit CChildFrame(const QString& snapshotPath, QWidget* parent = nullptr);
    ~CChildFrame() override;

    bool Opened() const { return m_view != nullptr; }
    CVaskoDoc* Document() const { return m_doc.get(); }
    CVaskoView* View() const { return m_view; }
    QString SnapshotPath() const { return m_path; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The view, then the document, go as soon as the window is closed (not when it is deleted).
    void CloseDocument();

    QString m_path;
    std::unique_ptr<QtUiHost> m_host;
    std::unique_ptr<CVaskoDoc> m_doc;
    CVaskoView* m_view = nullptr;
};

}  // namespace orv
