#pragma once

#include "launcher/launcher_test.h"

#include "hosting/HostedServer.h"
#include "hosting/HostedServerWindow.h"
#include "hosting/HostedServerWindows.h"
#include "hosting/HostedServers.h"
#include "hosting/RunningServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QUdpSocket>

namespace testing_support {

/** A UDP port that nothing holds at the moment. */
inline int freePort() {
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    return probe.localPort();
}

/**
 * A Quake 2 folder with its own program (the client that joins) and a dedicated server engine
 * chosen for it, which acts as a server's console (see Behaviour::Serves). Each test hosts on a
 * port that is free, so that no server of the machine is in the way.
 */
class ServerWindows : public LauncherTest {
  protected:
    ServerWindows() : path_("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin") {}

    void chooseServer(Behaviour behaviour = Behaviour::Serves) {
        const fs::path q2 = makeQuake2Folder();
        storeDirectory(core::store::kQuake2Key, q2);
#ifdef _WIN32
        server_ = std::make_unique<FakeProgram>(q2, "q2proded.exe", behaviour);
        const std::string id = "q2proded.exe";
#else
        server_ = std::make_unique<FakeProgram>(makeFolder("bin"), "q2proded", behaviour);
        const std::string id = server_->path().string();
#endif
        ASSERT_TRUE(core::store::writeEngine(*core::launcherRegistry(), id));
    }
    /** Opens the Deathmatch setup on the port and runs it; the Server window it opened. */
    HostedServerWindow* runDeathmatch() {
        if (!windows_) {
            windows().start();
            openSetup("Deathmatch");
        }
        auto& dm = windows().deathmatchSetup();
        child<ui::NumberBox>(dm, "port")->setText(QString::number(port_));
        click(dm, "Runn_but");
        // A server on the port that the player agreed to stop ends first.
        QTest::qWaitFor([&] { return !windows().hostedServers().makingRoom(port_); },
                        RunningServer::kStopWaitMs + 2000);
        return windows().serverWindows().window(port_);
    }
    /** Opens the Deathmatch setup, gives its server `password` and runs it. */
    HostedServerWindow* runDeathmatchWithPassword(const QString& password) {
        windows().start();
        openSetup("Deathmatch");
        child<QLineEdit>(windows().deathmatchSetup(), "server_password")->setText(password);
        return runDeathmatch();
    }
    /** Stops the server and waits for its end, as a test may. */
    static void stopAndWait(HostedServerWindow& server) {
        server.stop_serverClick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.server().hasEnded(); },
                                    RunningServer::kStopWaitMs + 2000));
    }
    fs::path q2() const {
        return (dir_ / "quake2").make_preferred();
    }
    static QString console(HostedServerWindow& server) {
        return child<QPlainTextEdit>(server, "console")->toPlainText();
    }
    static bool waitForConsole(HostedServerWindow& server, const QString& text, int ms = 5000) {
        return QTest::qWaitFor([&] { return console(server).contains(text); }, ms);
    }
    static void send(HostedServerWindow& server, const QString& text) {
        auto* command = child<QLineEdit>(server, "command");
        command->setText(text);
        QTest::keyClick(command, Qt::Key_Return);
    }
    static QString state(HostedServerWindow& server) {
        return child<QLabel>(server, "server_state")->text();
    }

    ScopedEnv path_;
    int port_ = freePort();
    std::unique_ptr<FakeProgram> server_;
};

} // namespace testing_support
