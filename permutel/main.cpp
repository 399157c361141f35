// Permutel: the window, or with --process the same processing without one.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "command_line.h"
#include "main_frame.h"
#include "translations.h"

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    // Chosen before any application object: the console path must not need a display.
    const bool console = orv::WantsConsole(argc, argv);
    QCoreApplication::setApplicationName(u"permutel"_s);
    QCoreApplication::setApplicationVersion(u"0.001"_s);
    if (console) {
        QCoreApplication app(argc, argv);
        (void)orv::InstallFrenchTranslations();
        return orv::RunConsole(QCoreApplication::arguments());
    }

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(u"permutel"_s);
    (void)orv::InstallFrenchTranslations();
    const orv::WindowArguments args = orv::ParseWindowArguments(QCoreApplication::arguments());
    if (!args.ok) {
        std::fprintf(stderr, "%s\n", args.error.toLocal8Bit().constData());
        return orv::kExitUsage;
    }
    orv::CMainFrame frame;
    frame.show();
    if (!args.keysFile.isEmpty()) {
        QTimer::singleShot(0, &frame, [&frame, file = args.keysFile] { (void)frame.OpenDocumentFile(file); });
    }
    return QApplication::exec();
}
