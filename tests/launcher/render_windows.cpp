// Renders every window of the launcher (each page of the paged ones) and of the installer to
// PNG files, for a look, at the screen scale given (1 by default):
//   render_windows <folder> [scale]
#include "LauncherSettings.h"
#include "SecretFiles.h"
#include "all_windows.h"
#include "browser/BuddiesDialog.h"
#include "browser/MastersDialog.h"
#include "browser/ServersWindow.h"
#include "console/RemoteConsoleWindow.h"
#include "demos/DemosWindow.h"
#include "hosting/HostedServer.h"
#include "hosting/HostedServerWindow.h"
#include "hosting/ServerProcess.h"
#include "joining/PlayerProfileDialog.h"
#include "joining/SlotWait.h"
#include "setups/SetupForm.h"

#include "core/servers/server_lists.h"
#include "core/servers/stored_lists.h"
#include "core/settings/registry_file.h"
#include "core/settings/settings_store.h"
#include "support/demo.h"
#include "support/pack.h"
#include "support/render.h"
#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/artwork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUdpSocket>

#include <cstdlib>

namespace {
/** The Player dialog over a pack of three skins, two with an icon of stripes. */
void renderPlayerDialog(const QString& folder,
                        const std::function<void(const QString&, const QPixmap&)>& save) {
    // Lays out a small installation under the given folder: baseq2 with one pack file, which is
    // where the dialog gets its skins from.
    const std::string quake2 = (folder + "/skins").toStdString();
    const std::string game = quake2 + "/baseq2";
    QDir().mkpath(QString::fromStdString(game));
    std::vector<unsigned char> stripes(32 * 32);
    // Treats i / 32 as the row and repeats every eight rows: rows 0 to 3 get 40, rows 4 to 7 get
    // 200. For example, i = 100 lies in row 3 and gives 40, while i = 128 starts row 4 and gives
    // 200.
    for (std::size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = static_cast<unsigned char>((i / 32) % 8 < 4 ? 40 : 200);
    // The skin entries hold just a word, since the picture needs their names and not their pixels.
    // A name with _i is the icon of the skin beside it: grunt has the stripes, athena a single
    // flat value, and oni911 none, which shows the dialog without an icon for a skin.
    testing_support::writeBytes(
        game + "/pak0.pak",
        testing_support::makePackOf(
            {{"players/male/grunt.pcx", "skin"},
             {"players/male/grunt_i.pcx", testing_support::makePcx(32, 32, stripes)},
             {"players/female/athena.pcx", "skin"},
             {"players/female/athena_i.pcx",
              testing_support::makePcx(32, 32, std::vector<unsigned char>(32 * 32, 90))},
             {"players/cyborg/oni911.pcx", "skin"}}));
    PlayerProfileDialog dialog({"Ranger", "male/grunt", 1, 25000},
                               core::quake2::Installation{quake2, {}, "baseq2"}, nullptr);
    QElapsedTimer waited;
    waited.start();
    // The list is filled while events are processed, so the loop turns them until the dialog
    // reports it complete. After five seconds the picture is taken with whatever is there, so a
    // failure to list cannot hang the run.
    while (!dialog.skinsListed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    save({}, testing_support::renderWindow(&dialog));
}

/**
 * A Server window over a stand-in server that prints a dedicated server's first lines and
 * whose status replies, answered here, name three players.
 */
void renderServerWindow(const QString& folder,
                        const std::function<void(const QString&, const QPixmap&)>& save) {
    QUdpSocket answering;
    // Port 0 lets the system pick a free one, which is read back with localPort() and given to the
    // hosted server below, so that its questions arrive at this socket.
    answering.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const int port = answering.localPort();
    QObject::connect(&answering, &QUdpSocket::readyRead, [&] {
        // Drains the socket completely: Qt does not emit readyRead for later datagrams while
        // earlier ones are left unread.
        while (answering.hasPendingDatagrams()) {
            const QNetworkDatagram asked = answering.receiveDatagram();
            // Four 0xff bytes open a Quake II datagram that belongs to no connection. A question
            // that goes on with rcon gets the console's table, with slot numbers and addresses;
            // any other gets the public status reply, which has scores, pings and names alone.
            // Both describe the same three players.
            const bool console = asked.data().startsWith("\xff\xff\xff\xffrcon ");
            answering.writeDatagram(
                console
                    ? QByteArray(
                          "\xff\xff\xff\xffprint\nmap              : q2dm1\n"
                          "num score ping name            lastmsg address               qport\n"
                          "--- ----- ---- --------------- ------- --------------------- ------\n"
                          "  0    12   48 Ranger                0 10.0.0.5:27901          1234\n"
                          "  1     3  120 Phobos                0 10.0.0.6:27901          1235\n"
                          "  3    21   33 Big Dog Rampage       0 10.0.0.7:27901          1236\n")
                    : QByteArray("\xff\xff\xff\xffprint\n\\mapname\\q2dm1\\maxclients\\8\n"
                                 "12 48 \"Ranger\"\n3 120 \"Phobos\"\n21 33 \"Big Dog Rampage\"\n"),
                asked.senderAddress(), static_cast<quint16>(asked.senderPort()));
        }
    });
    QFile script(folder + "/q2ded");
    script.open(QIODevice::WriteOnly);
    // The text is the format of the shell's printf, inside single quotes: the doubled backslashes
    // reach the shell as \n for printf to turn into line ends, and a percent sign or an apostrophe
    // added here would need escaping. The final cat reads until its input closes, which keeps the
    // process alive after it has printed; without it the server would end at once.
    script.write("#!/bin/sh\n"
                 "printf 'Yamagi Quake II v8.20\\n=====================\\nPlatform: Linux\\n"
                 "Added packfile /usr/share/games/quake2/baseq2/pak0.pak (1106 files).\\n"
                 "==== Yamagi Quake II Initialized ====\\n\\nexecing tarnwick.cfg.\\n"
                 "------- server initialization ------\\n0 entities inhibited.\\n"
                 "0 teleporters without destinations.\\n-------------------------------------\\n"
                 "Ranger entered the game\\nPhobos entered the game\\n'\n"
                 "cat >/dev/null\n");
    // Closing writes out the buffered text and has to come before the start, since Linux refuses
    // to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SecretFiles secrets(*core::launcherRegistry());
    // Takes ownership of the process object, which runs the script from the given folder. The
    // locals are destroyed in reverse order: the window first, then the hosted server, then the
    // secrets.
    HostedServer hosted(QStringLiteral("Deathmatch"), port, {},
                        std::make_unique<ServerProcess>(core::LaunchRequest{
                            "q2ded", "+exec tarnwick.cfg", folder.toStdString()}),
                        secrets);
    HostedServerWindow server(hosted);
    // Password, maps and bans are in place before begin(), so the window has its full contents by
    // the time the server runs.
    hosted.giveRemoteConsole("s3cret");
    hosted.setMaps({QStringLiteral("q2dm1"), QStringLiteral("q2dm2"), QStringLiteral("q2dm3")});
    hosted.setBans({"10.0.0.66", "192.168.1.23"});
    hosted.begin(QDateTime::currentMSecsSinceEpoch());
    QElapsedTimer waiting;
    waiting.start();
    auto* players = server.findChild<QTreeWidget*>(QStringLiteral("players"));
    // The count is tested first because topLevelItem(0) is null while the list is empty. A row can
    // also be there before its column 3 has a text, so the loop waits for both, for at most five
    // seconds.
    while ((players->topLevelItemCount() == 0 || players->topLevelItem(0)->text(3).isEmpty()) &&
           waiting.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    server.findChild<QLineEdit*>(QStringLiteral("command"))->setText(QStringLiteral("status"));
    save({}, testing_support::renderWindow(&server));
    hosted.stop();
    // The timer still counts from the wait above, so the ten seconds cover both loops: if the
    // first took its full five, slightly less than five remain here. Events have to be processed
    // for the end of the process to be noticed.
    while (!hosted.hasEnded() && waiting.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}
/** The Servers window over three servers of its own on this computer and one that is silent. */
void renderServersWindow(LauncherWindows& windows,
                         const std::function<void(const QString&, const QPixmap&)>& save) {
    struct Server {
        const char* settings;
        const char* players;
    };
    // Chosen to give rows that differ: a plain game with two players, an empty one with a password
    // and a gamedir, and a bot game with one player.
    const Server servers[] = {
        {"\\hostname\\Frag Fest 24/7\\mapname\\q2dm1\\maxclients\\16",
         "12 48 \"Ranger\"\n3 60 \"Phobos\"\n"},
        {"\\hostname\\Chicken Run\\mapname\\ctc1\\gamedir\\ctc\\maxclients\\8\\needpass\\1", ""},
        {"\\hostname\\Eraser Bot Arena\\mapname\\q2dm3\\gamedir\\eraser\\maxclients\\12",
         "21 5 \"Major\"\n"},
    };
    // Holds the sockets until the function returns. QUdpSocket can be neither copied nor moved,
    // hence the pointers; moving a unique_ptr into the vector leaves the socket itself where it
    // is.
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    std::vector<core::servers::ServerAddress> listed;
    for (const Server& server : servers) {
        auto socket = std::make_unique<QUdpSocket>();
        socket->bind(QHostAddress(QHostAddress::LocalHost), 0);
        const QByteArray reply =
            QByteArray("\xff\xff\xff\xffprint\n") + server.settings + "\n" + server.players;
        QUdpSocket* answering = socket.get();
        // Captures by value, because the pointer and the reply are locals of this pass and the
        // handler runs long after it, during the waits below.
        QObject::connect(answering, &QUdpSocket::readyRead, [answering, reply] {
            while (answering->hasPendingDatagrams()) {
                const QNetworkDatagram asked = answering->receiveDatagram();
                answering->writeDatagram(reply, asked.senderAddress(), asked.senderPort());
            }
        });
        // Uses the raw pointer, which stays valid after the unique_ptr has been moved away on the
        // next line.
        listed.push_back({"127.0.0.1", answering->localPort()});
        sockets.push_back(std::move(socket));
    }
    // Bound but without a handler: the port is taken, so a question is received and goes
    // unanswered, whereas a closed port might return an error at once.
    QUdpSocket silent;
    silent.bind(QHostAddress(QHostAddress::LocalHost), 0);
    listed.push_back({"127.0.0.1", silent.localPort()});
    // The lists go into the store before the window is switched to Favourites, the source that
    // shows them.
    core::servers::stored::saveFavourites(*core::launcherRegistry(), listed);
    core::servers::stored::saveBuddies(*core::launcherRegistry(), {"ranger", "major"});
    ServersWindow& window = windows.serversWindow();
    auto* source = window.findChild<QComboBox*>(QStringLiteral("source"));
    source->setCurrentIndex(ServersWindow::Favourites);
    window.showServers();
    QElapsedTimer waiting;
    waiting.start();
    // The silent server is the one to wait for, since its row settles by giving up and not by a
    // reply. The cap of five seconds ends the loop even if the text never appears.
    while (window.model().cell(listed.back(), ServerListModel::Ping) !=
               QStringLiteral("no answer") &&
           waiting.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.showServer(listed.front());
    QElapsedTimer settling; // the state line follows every 100 ms
    settling.start();
    while (settling.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    save({}, testing_support::renderWindow(&window));
    // slotWait() gives a const reference, and starting or cancelling the wait needs a mutable one.
    auto& wait = const_cast<SlotWait&>(window.slotWait());
    wait.start(listed.front(), QStringLiteral("Frag Fest"), {}, 8, 8, 10);
    save(QStringLiteral("waiting"), testing_support::renderWindow(&window));
    // Ends the wait after its picture, as the window outlives this function while the sockets it
    // was talking to do not.
    wait.cancel_waitClick();
    window.hide();
}
} // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which reads the scale from the environment when it is
    // constructed.
    if (argc > 2) qputenv("QT_SCALE_FACTOR", argv[2]);
    QApplication qt(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    QTemporaryDir settings;
    // Points the store at a file in the temporary folder before the first window is made. The demo
    // directories are written to this same path further down.
    qputenv("TARNWICK_REGISTRY", (settings.path() + "/registry.reg").toLocal8Bit());
    // Works in two steps: the unit gives a function that takes a page and its picture.
    // save("Player")({}, picture) writes Player.png, and save("Q2_DirPath")("found", picture)
    // writes Q2_DirPath-found.png. The inner function keeps the unit as a bare pointer, so the
    // string behind it must live until the last page is saved.
    const auto save = [&](const char* unit) {
        return [&folder, unit](const QString& page, const QPixmap& pixmap) {
            const QString name =
                page.isEmpty() ? QString::fromLatin1(unit) : QString::fromLatin1(unit) + "-" + page;
            pixmap.save(folder + "/" + name + ".png");
        };
    };
    {
        // The installer's application object has a block of its own, so that it is gone before the
        // launcher's is constructed.
        ui::Application installer(QStringLiteral("Installer for TWK"));
        InstallerWindows setup;
        for (const auto& [unit, window] : testing_support::unitWindows(setup))
            testing_support::renderPages(window, save(unit.c_str()));
    }
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    LauncherWindows windows;
    for (const auto& [unit, window] : testing_support::unitWindows(windows))
        testing_support::renderPages(window, save(unit.c_str()));
    // The Quake 2 picker once its search has found something.
    windows.setInstallationSearch([] {
        return std::vector<core::installations::Found>{
            {"/home/player/.wine/drive_c/Program Files (x86)/Quake2", "Wine prefix"},
            {"/home/player/.local/share/Steam/steamapps/common/Quake 2", "Steam"}};
    });
    windows.quake2Picker().showForm();
    // WaitForMoreEvents sleeps until something happens, and there is no time limit: the loop
    // relies on an event arriving when the search ends.
    while (!windows.quake2Picker().searchEnded())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    save("Q2_DirPath")("found", testing_support::renderWindow(&windows.quake2Picker()));
    windows.quake2Picker().hide();

    // The setups shown on a demo installation that lacks q2dm1 and the Eraser and CTC maps.
    const QString quake2 = settings.path() + "/quake2";
    // Within this loop, folder is the name of a game directory and hides the output folder
    // declared above.
    for (const char* folder : {"/baseq2", "/eraser", "/ctc"})
        QDir().mkpath(quake2 + folder);
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. Here and below, the files matter by their names, not their contents.
    QFile(quake2 + "/eraser/bots.cfg").open(QIODevice::WriteOnly);
    QFile(quake2 + "/ctc/ctc.ini").open(QIODevice::WriteOnly);
    QFile(quake2 + "/baseq2/maps.bsp").open(QIODevice::WriteOnly);
    QDir().mkpath(quake2 + "/baseq2/maps");
    QFile(quake2 + "/baseq2/maps/demo1.bsp").open(QIODevice::WriteOnly);
    {
        // Writes through a store object of its own, which is destroyed at the end of the block,
        // before the setups are shown.
        core::FileRegistry store((settings.path() + "/registry.reg").toStdString());
        core::store::writeDirectory(store, core::store::kQuake2Key, quake2.toStdString());
        core::store::writeDirectory(store, core::store::kEraserKey,
                                    (quake2 + "/eraser").toStdString());
        core::store::writeDirectory(store, core::store::kCtcKey, (quake2 + "/ctc").toStdString());
    }
    // The ending -demo keeps these pictures apart from those already written under the plain unit
    // names.
    const std::pair<const char*, SetupForm*> setups[] = {{"DM-demo", &windows.deathmatchSetup()},
                                                         {"Eraser-demo", &windows.eraserSetup()},
                                                         {"CTC1-demo", &windows.ctcSetup()}};
    for (const auto& [unit, window] : setups) {
        window->showForm();
        while (!window->mapsRead()) // the maps arrive from a thread of their own
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        testing_support::renderPages(window, save(unit));
        // What its Run does, before it does it.
        window->findChild<QAbstractButton*>(QStringLiteral("preview"))->click();
        auto* preview = window->findChild<QWidget*>(QStringLiteral("run_preview"));
        // Adds a page to the unit's name, as in DM-demo-preview.png.
        save(unit)("preview", testing_support::renderWindow(preview));
        preview->hide();
        window->hide();
    }
    renderServerWindow(settings.path(), save("Server"));
    renderServersWindow(windows, save("Servers"));
    {
        MastersDialog masters(core::servers::defaultListSources(),
                              core::servers::kDefaultQueriesInFlight, nullptr);
        save("Masters")({}, testing_support::renderWindow(&masters));
        BuddiesDialog buddies({"Ranger", "[clan]*"}, nullptr);
        save("Buddies")({}, testing_support::renderWindow(&buddies));
    }
    renderPlayerDialog(settings.path(), save("Player"));
    {
        // Demos of the demo installation: a match, a game of bots, one cut short.
        namespace demo = testing_support::demo;
        QDir().mkpath(quake2 + "/baseq2/demos");
        QDir().mkpath(quake2 + "/eraser/demos");
        testing_support::writeBytes((quake2 + "/baseq2/demos/clan-final.dm2").toStdString(),
                                    demo::makeDemo("q2dm1", {"Ranger", "Grim", "[clan]Ace"}, 6001));
        testing_support::writeBytes((quake2 + "/eraser/demos/bots.dm2").toStdString(),
                                    demo::makeDemo("demo1", {"Bot1", "Bot2"}, 1200, "eraser"));
        // Keeps the first 300 bytes of a longer recording, which leaves a file with a proper
        // beginning and no end.
        testing_support::writeBytes((quake2 + "/baseq2/demos/cut.dm2").toStdString(),
                                    demo::makeDemo("q2dm8", {"Ranger"}, 50).substr(0, 300));
        DemosWindow demos(windows.settings());
        // The spy is attached before showDemos() starts the reading, so that the signal cannot
        // slip by unseen; wait() then processes events until it comes or five seconds have passed.
        QSignalSpy read(&demos, &DemosWindow::allRead);
        demos.showDemos();
        read.wait(5000);
        save("Demos")({}, testing_support::renderWindow(&demos));
        demos.hide();
    }
    {
        // A console whose replies came from a server of its own on this computer.
        QUdpSocket server;
        server.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QUdpSocket::readyRead, [&server] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram asked = server.receiveDatagram();
                server.writeDatagram(
                    QByteArray(
                        "\xff\xff\xff\xffprint\nmap              : q2dm1\n"
                        "num score ping name            lastmsg address               qport \n"
                        "--- ----- ---- --------------- ------- --------------------- ------\n"
                        "  0    12   48 Ranger                0 10.0.0.7:27901         4242\n"
                        "  1     3   60 Phobos                0 10.0.0.8:27901          812\n"),
                    asked.senderAddress(), asked.senderPort());
            }
        });
        RemoteConsoleWindow console({"127.0.0.1", server.localPort()},
                                    QStringLiteral("Frag Fest 24/7"), windows.settings().keyring());
        console.show();
        // The password is typed into its field before the command is sent, so that it is there for
        // send() to use.
        console.findChild<QLineEdit*>(QStringLiteral("rcon_password"))
            ->setText(QStringLiteral("s3cret"));
        console.send(QStringLiteral("status"));
        QElapsedTimer waiting;
        waiting.start();
        // Waits a fixed half second instead of for a condition; the reply comes from this same
        // thread and needs the events to be processed.
        while (waiting.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        save("RemoteConsole")({}, testing_support::renderWindow(&console));
    }

    // The main window naming the engine that Run starts.
    windows.returnToMain();
    save("quake2")("demo", testing_support::renderWindow(&windows.mainWindow()));

    // Writes the icon once per size, named after the size asked for: icon-16.png up to
    // icon-256.png.
    for (int size : {16, 32, 48, 64, 128, 256})
        ui::artwork::launcherIcon().pixmap(size).save(folder +
                                                      QStringLiteral("/icon-%1.png").arg(size));
    return EXIT_SUCCESS;
}
