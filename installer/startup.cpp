#include "startup.h"

#include "InstallerWindows.h"

#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/command_line.h"

#include "core/launch.h"

#include <QApplication>

#include <memory>

int runTarnsetup(int argc, char** argv) {
    if (const auto exitCode = ui::handleCommandLine(
            argc, argv,
            {QStringLiteral("tarnsetup"), QStringLiteral(TARNWICK_VERSION),
             QStringLiteral("The installer of Tarnwick: start it in the folder that holds "
                            "the files it installs.")}))
        return *exitCode;
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Installer for TWK"));
    QApplication::setWindowIcon(ui::artwork::launcherIcon());
    core::pinWineProgram();
    std::unique_ptr<InstallerWindows> windows;
    if (!application.startSafely([&] {
            windows = std::make_unique<InstallerWindows>();
            windows->start();
        }))
        return 1;
    return QApplication::exec();
}
