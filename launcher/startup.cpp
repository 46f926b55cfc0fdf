#include "startup.h"

#include "LauncherWindows.h"

#include "ui/application.h"
#include "ui/artwork.h"

#include <QApplication>

int runTarnwick(int argc, char** argv) {
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    QApplication::setWindowIcon(ui::artwork::launcherIcon());
    LauncherWindows windows;
    windows.start();
    if (application.endRequested()) return 0; // ended while showing (no Quake 2 folder)
    return QApplication::exec();
}
