/*
 * Takes the installer from its command line to the event loop, answering options that need no
 * window before any Qt application exists.
 */
#include "startup.h"

#include "InstallerWindows.h"

#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/command_line.h"

#include "core/files/file.h"
#include "core/launch/launch.h"
#include "core/settings/registry.h"

#include <QApplication>

#include <memory>
#include <optional>

int runTarnsetup(int argc, char** argv) {
    core::ignoreFileSizeSignal();
    const ui::ProgramInfo program{
        QStringLiteral("tarnsetup"), QStringLiteral(TARNWICK_VERSION),
        QStringLiteral("The installer of Tarnwick: start it in the folder that holds "
                       "the files it installs.")};
    if (const auto exitCode = ui::handleCommandLine(argc, argv, program)) return *exitCode;
    std::optional<ui::DisplayCheck> displayCheck(std::in_place, program);
    QApplication qt(argc, argv);
    // The optional lets the check end here, as soon as QApplication has been built, instead of at
    // the end of the function.
    displayCheck.reset();
    ui::Application application(QStringLiteral("Installer for TWK"));
    QApplication::setWindowIcon(ui::artwork::launcherIcon());
    core::pinWineProgram();
    core::pinSettingsFile();
    // Declared after qt, so the windows are destroyed before the QApplication they depend on.
    std::unique_ptr<InstallerWindows> windows;
    if (!application.startSafely([&] {
            windows = std::make_unique<InstallerWindows>();
            windows->start();
        }))
        return 1;
    return QApplication::exec();
}
