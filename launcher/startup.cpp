#include "startup.h"

#include "LauncherWindows.h"

#include "ui/application.h"
#include "ui/artwork.h"

#include "core/launch.h"

#include <QApplication>

#include <memory>

int runTarnwick(int argc, char** argv) {
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    QApplication::setWindowIcon(ui::artwork::launcherIcon());
    core::pinWineProgram();
    std::unique_ptr<LauncherWindows> windows;
    if (!application.startSafely([&] {
            windows = std::make_unique<LauncherWindows>();
            windows->start();
        }))
        return 1;
    if (application.endRequested()) return 0; // ended while showing (no Quake 2 folder)
    return QApplication::exec();
}
