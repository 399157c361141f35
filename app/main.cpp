// Orvesta: the window, or with an entry name the unattended update of that entry.
#include <QApplication>

#include "main_frame.h"
#include "vasko_app.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    orv::CVaskoApp app;
    orv::LoadSettings(app.m_settings);
    orv::CMainFrame frame;
    app.SetMainFrame(&frame);
    frame.show();
    const int status = QApplication::exec();
    orv::SaveSettings(app.m_settings);
    return status;
}
