#include "startup.h"

#include "LauncherWindows.h"
#include "LinkReceiver.h"
#include "MainWindow.h"
#include "browser/ServersWindow.h"
#include "demos/DemosWindow.h"

#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/command_line.h"
#include "ui/handler.h"

#include "core/files/file.h"
#include "core/launch/launch.h"
#include "core/servers/address.h"
#include "core/servers/kept_servers.h"
#include "core/settings/registry.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <memory>
#include <optional>
#include <string_view>

namespace {
// Whether what is written on stderr reaches somebody.
bool hasTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// Whether a box can be shown to somebody: a display, and a platform that shows windows.
bool hasScreen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
#ifdef _WIN32
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}
} // namespace

int runTarnwick(int argc, char** argv) {
    core::ignoreFileSizeSignal();
    // Tarnwick starts itself as the relay that writes a server's console into its log.
    if (const auto relay = core::servers::serverLogRelay(argc, argv)) return *relay;
    const ui::ProgramInfo program{
        QStringLiteral("tarnwick"),
        QStringLiteral(TARNWICK_VERSION),
        QStringLiteral("Tarnwick sets up and starts Quake 2 multiplayer games: deathmatch, "
                       "Eraser bots and Catch the Chicken."),
        QStringLiteral("quake2"),
        QStringLiteral(".dm2"),
        true};
    if (const auto exitCode = ui::handleCommandLine(argc, argv, program)) return *exitCode;
    const bool inTray = argc == 2 && std::string_view(argv[1]) == "--tray";
    // A quake2:// link (from a web page) chooses a server; only the player's Join joins it.
    std::optional<core::servers::ServerAddress> linked;
    if (argc == 2 && core::servers::isLink(argv[1])) {
        const core::servers::Link link = core::servers::readLink(argv[1]);
        if (!link.address) {
            std::fprintf(stderr, "tarnwick: %s.\n", link.problem.c_str());
            if (!hasTerminal() && hasScreen()) { // opened from a web page: say it in a box
                QApplication qt(argc, argv);
                ui::Application(QStringLiteral("Tarnwick Ver 1.0"))
                    .showError(QString::fromStdString(link.problem));
            }
            return 2;
        }
        linked = link.address;
    }
    // A demo file (opened from the file manager) is played, by the Tarnwick that runs if one does.
    std::optional<QString> demo;
    if (argc == 2 && !linked && !inTray) {
        const QString given = QString::fromLocal8Bit(argv[1]); // a path, or a file: URL (%u)
        demo = QFileInfo(given.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)
                             ? QUrl(given).toLocalFile()
                             : given)
                   .absoluteFilePath();
    }
    std::optional<ui::DisplayCheck> displayCheck(std::in_place, program);
    QApplication qt(argc, argv);
    displayCheck.reset();
    QGuiApplication::setDesktopFileName(QStringLiteral(TARNWICK_APP_ID));
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    QApplication::setWindowIcon(ui::artwork::launcherIcon());
    core::pinWineProgram();
    core::pinSettingsFile();
    // A link goes to the Tarnwick that runs already, which shows it: this one has done its part.
    const QString links = linkSocketName();
    if (linked && handOverLink(links, argv[1])) return 0;
    if (demo && handOverLink(links, LinkReceiver::kDemoRequest + demo->toLocal8Bit().toStdString()))
        return 0;
    // One Tarnwick a user: a second start shows the first (one tray icon, one watch).
    if (inTray && handOverLink(links, LinkReceiver::kTrayRequest)) return 0; // one runs already
    if (!linked && !demo && handOverLink(links, LinkReceiver::kShowRequest)) return 0;
    std::unique_ptr<LauncherWindows> windows;
    LinkReceiver receiver(links);
    if (!application.startSafely([&] {
            windows = std::make_unique<LauncherWindows>();
            windows->start(inTray);
            if (linked) windows->serversWindow().showServer(*linked);
        }))
        return 1;
    QObject::connect(&receiver, &LinkReceiver::linked, [&](const core::servers::ServerAddress& at) {
        ui::guard([&] { windows->serversWindow().showServer(at); });
    });
    QObject::connect(&receiver, &LinkReceiver::showAsked, [&] {
        QWidget& main = windows->mainWindow();
        main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
        main.show();
        main.raise();
        main.activateWindow();
    });
    QObject::connect(&receiver, &LinkReceiver::demoGiven, [&](const QString& path) {
        ui::guard([&] { windows->demosWindow().playFile(path); });
    });
    receiver.listen(); // where another Tarnwick listens already, links keep going there
    if (application.endRequested()) return 0; // ended while showing (no Quake 2 folder)
    // Once the main window is up: a demo that cannot be played says so over it.
    if (demo) ui::guard([&] { windows->demosWindow().playFile(*demo); });
    return QApplication::exec();
}
