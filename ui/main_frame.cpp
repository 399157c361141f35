#include "main_frame.h"

#include <QTimer>

namespace orv {

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::RunCommand(int /*command*/) { return false; }

void CMainFrame::PostCommand(int command) {
    QTimer::singleShot(0, this, [this, command] { (void)RunCommand(command); });
}

bool CMainFrame::OpenDocument(const QString& /*snapshotPath*/) { return false; }

void CMainFrame::SetCommandMode(int /*mode*/) {}

}  // namespace orv
