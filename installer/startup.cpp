#include "startup.h"

#include "InstallerWindows.h"

#include "ui/application.h"
#include "ui/artwork.h"

#include <QApplication>

int runTarnsetup(int argc, char** argv) {
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Installer for TWK"));
    QApplication::setWindowIcon(ui::artwork::launcherIcon());
    InstallerWindows windows;
    windows.start();
    return QApplication::exec();
}
