// The remote console against a console server of the test's own on 127.0.0.1.
#include "launcher/launcher_test.h"

#include "LauncherSettings.h"
#include "PasswordKeyring.h"
#include "browser/ServersWindow.h"
#include "console/RconClient.h"
#include "console/RemoteConsoleWindow.h"
#include "support/memory_keyring.h"

#include "core/servers/stored_lists.h"
#include "support/fake_servers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUdpSocket>

#include <map>

using namespace testing_support;
namespace servers = core::servers;
using servers::ServerAddress;

namespace {

/**
 * A server's remote console: the password "s3cret"; `status` answered in two datagrams, any
 * other command echoed; each request's arrival time kept.
 */
class ConsoleServer {
  public:
    ConsoleServer() {
        socket_.bind(QHostAddress(QHostAddress::LocalHost), 0);
        clock_.start();
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram asked = socket_.receiveDatagram();
                arrivals_.push_back(clock_.elapsed());
                requests_ << asked.data();
                const QByteArray request = asked.data();
                const QByteArray print("\xff\xff\xff\xffprint\n");
                const auto answer = [&](const QByteArray& text) {
                    socket_.writeDatagram(print + text, asked.senderAddress(), asked.senderPort());
                };
                if (!request.startsWith("\xff\xff\xff\xffrcon s3cret ")) {
                    answer("Bad rcon_password.\n");
                } else if (request.endsWith(" status")) {
                    // Cut inside a line, as the server cuts a reply where its buffer is full.
                    answer("map              : q2dm1\n"
                           "num score ping name            lastmsg address               qport \n"
                           "--- ----- ---- --------------- ------- --------------------- ------\n"
                           "  0     3   40 Ran");
                    answer("ger                0 10.0.0.7:27901         4242\n"
                           "  3     1   20 Phobos                0 10.0.0.8:27901          77\n");
                } else {
                    answer("did " + request.mid(16) + "\n");
                }
            }
        });
    }
    ServerAddress address() const { return {"127.0.0.1", socket_.localPort()}; }
    quint16 port() const { return socket_.localPort(); }
    const QList<QByteArray>& requests() const { return requests_; }
    const std::vector<qint64>& arrivals() const { return arrivals_; }

  private:
    QUdpSocket socket_;
    QElapsedTimer clock_;
    QList<QByteArray> requests_;
    std::vector<qint64> arrivals_;
};

class RemoteConsoles : public LauncherTest {
  protected:
    std::unique_ptr<RemoteConsoleWindow> console(const ServerAddress& server, bool keyring = true) {
        keyring_ = std::make_unique<MemoryKeyring>(kept_, keyring);
        auto window =
            std::make_unique<RemoteConsoleWindow>(server, QStringLiteral("Test"), *keyring_);
        window->show();
        return window;
    }
    static void type(RemoteConsoleWindow& window, const char* name, const QString& text) {
        auto* line = child<QLineEdit>(window, name);
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
    }
    static QString output(RemoteConsoleWindow& window) {
        return child<QPlainTextEdit>(window, "rcon_output")->toPlainText();
    }

    std::map<std::string, std::string> kept_;
    std::unique_ptr<MemoryKeyring> keyring_;
    ConsoleServer server_;
};

// A reply over several datagrams, cut inside a line, is shown whole, in order; a datagram from
// another port, even one that looks like a reply, is not shown.
TEST_F(RemoteConsoles, RepliesFromTheServerAloneAreShown) {
    auto window = console(server_.address());
    type(*window, "rcon_password", "s3cret");
    QUdpSocket stranger;
    stranger.bind(QHostAddress(QHostAddress::LocalHost), 0);
    type(*window, "rcon_command", "status");
    ASSERT_TRUE(QTest::qWaitFor([&] { return output(*window).contains("Ranger"); }));
    EXPECT_TRUE(
        output(*window).startsWith("] status\nmap              : q2dm1\nnum score ping name"))
        << output(*window).toStdString();
    EXPECT_TRUE(output(*window).endsWith(
        "------\n  0     3   40 Ranger                0 10.0.0.7:27901         4242\n"
        "  3     1   20 Phobos                0 10.0.0.8:27901          77"))
        << "both datagrams, in order, the line cut between them whole: "
        << output(*window).toStdString();
    ASSERT_EQ(server_.requests().size(), 1);
    EXPECT_EQ(server_.requests()[0], QByteArray("\xff\xff\xff\xffrcon s3cret status"));

    // The console's port, learnt from the server's side, is sent a forged reply from elsewhere.
    const QByteArray forged("\xff\xff\xff\xffprint\nforged\n");
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    type(*window, "rcon_command", "echo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return output(*window).contains("did echo"); }));
    // Send to every port the window's socket could have: read it from the window's socket.
    auto* socket = window->findChild<QUdpSocket*>();
    ASSERT_NE(socket, nullptr);
    stranger.writeDatagram(forged, QHostAddress(QHostAddress::LocalHost), socket->localPort());
    QTest::qWait(300);
    EXPECT_FALSE(output(*window).contains("forged"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

// A server that sprays replies is read only while a command is under way, and only as far as a
// reply may go: nothing before the first command, at most kMostReplyBytesACommand after it.
TEST_F(RemoteConsoles, ASprayOfRepliesIsTakenOnlyAsFarAsACommandsReply) {
    QUdpSocket sprayer;
    ASSERT_TRUE(sprayer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    RconClient client({"127.0.0.1", sprayer.localPort()});
    client.setPassword("s3cret");
    qsizetype shown = 0;
    QObject::connect(&client, &RconClient::lines,
                     [&](const QString& text) { shown += text.size(); });
    auto* socket = client.findChild<QUdpSocket*>();
    ASSERT_NE(socket, nullptr);
    const QByteArray line = QByteArray(99, 'x') + '\n';
    const QByteArray datagram = QByteArray("\xff\xff\xff\xffprint\n") + line.repeated(600);
    const auto spray = [&](int count) {
        for (int i = 0; i < count; ++i)
            sprayer.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost),
                                  socket->localPort());
    };
    spray(10);
    QTest::qWait(300);
    EXPECT_EQ(shown, 0) << "no command is under way";
    client.send("cvarlist");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sprayer.hasPendingDatagrams(); }, 3000));
    for (int burst = 0; burst < 10; ++burst) {
        spray(8);
        QTest::qWait(20);
    }
    QTest::qWait(500);
    EXPECT_GT(shown, 0) << "the command's reply is shown";
    EXPECT_LE(shown, static_cast<qsizetype>(RconClient::kMostReplyBytesACommand) + datagram.size())
        << "4.8 MB sprayed";
}

// Twenty-five commands typed at once go out at most ten in any second, all of them.
TEST_F(RemoteConsoles, AtMostTenCommandsASecond) {
    auto window = console(server_.address());
    child<QLineEdit>(*window, "rcon_password")->setText("s3cret");
    for (int i = 0; i < 25; ++i)
        window->send(QStringLiteral("say %1").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.arrivals().size() == 25; }, 5000));
    const auto& at = server_.arrivals();
    for (std::size_t i = 10; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 10], 950) << "command " << i;
    EXPECT_EQ(server_.requests().back(), QByteArray("\xff\xff\xff\xffrcon s3cret say 24"));
}

// The password is kept only when Remember is ticked and the server took it; the next console
// finds it. Three refusals in a row ask again and forget it.
TEST_F(RemoteConsoles, APasswordIsRememberedInTheKeyringOnlyAndAskedAgainAfterThreeRefusals) {
    auto window = console(server_.address());
    type(*window, "rcon_password", "s3cret");
    type(*window, "rcon_command", "status");
    ASSERT_TRUE(QTest::qWaitFor([&] { return output(*window).contains("Ranger"); }));
    EXPECT_TRUE(kept_.empty()) << "not kept without Remember";
    child<QCheckBox>(*window, "rcon_remember")->setChecked(true);
    type(*window, "rcon_command", "status");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kept_.empty(); }));
    EXPECT_EQ(kept_,
              (std::map<std::string, std::string>{{"rcon/" + server_.address().text(), "s3cret"}}));
    window.reset();

    window = console(server_.address());
    EXPECT_EQ(child<QLineEdit>(*window, "rcon_password")->text(), "s3cret");
    EXPECT_TRUE(child<QCheckBox>(*window, "rcon_remember")->isChecked());
    child<QLineEdit>(*window, "rcon_password")->setText("wrong");
    for (int i = 0; i < 3; ++i)
        window->send(QStringLiteral("status"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return output(*window).count("Bad rcon_password.") == 3; }));
    EXPECT_EQ(child<QLineEdit>(*window, "rcon_password")->text(), "") << "asked again";
    EXPECT_EQ(child<QLabel>(*window, "rcon_state")->text(),
              "The server refused the password three times: type it again.");
    EXPECT_TRUE(kept_.empty()) << "a refused password is forgotten";
    // Nowhere in the settings.
    const std::string settings =
        readBytes(fs::path(qEnvironmentVariable("TARNWICK_REGISTRY").toStdString()));
    EXPECT_EQ(settings.find("s3cret"), std::string::npos);
}

// Where no keyring answers, the window says so and keeps nothing; an empty password or
// command is refused with a word, and a hostile one never sent.
TEST_F(RemoteConsoles, WithoutAKeyringNothingIsKeptAndBadInputIsRefused) {
    auto window = console(server_.address(), false);
    EXPECT_FALSE(child<QCheckBox>(*window, "rcon_remember")->isEnabled());
    EXPECT_EQ(child<QLabel>(*window, "rcon_state")->text(),
              "No keyring answers on this desktop: the password is asked each time and not kept.");
    type(*window, "rcon_command", "status");
    type(*window, "rcon_password", "two words");
    type(*window, "rcon_command", "status");
    type(*window, "rcon_password", "s3cret");
    type(*window, "rcon_command", "say \x1b[2J");
    EXPECT_EQ(
        errors_,
        (QStringList{"Type the server's remote console password.",
                     "A remote console password cannot hold blanks, quotes or control characters.",
                     "A command cannot hold control characters."}));
    QTest::qWait(200);
    EXPECT_TRUE(server_.requests().isEmpty());
}

// The players by slot from the console's status: kicked by slot, banned by address after a
// question; Say and a change of map go as commands; a map name that would run more is refused.
TEST_F(RemoteConsoles, PlayersAreKickedBannedToldAndTheMapChanged) {
    auto window = console(server_.address());
    child<QLineEdit>(*window, "rcon_password")->setText("s3cret");
    click(*window, "rcon_refresh");
    auto* players = child<QTreeWidget>(*window, "rcon_players");
    ASSERT_TRUE(QTest::qWaitFor([&] { return players->topLevelItemCount() == 2; }));
    EXPECT_EQ(players->topLevelItem(1)->text(0), "3");
    EXPECT_EQ(players->topLevelItem(1)->text(1), "Phobos");
    EXPECT_EQ(players->topLevelItem(1)->text(4), "10.0.0.8:27901");
    EXPECT_EQ(child<QLabel>(*window, "rcon_state")->text(), "Map q2dm1, 2 players.");
    EXPECT_EQ(child<QComboBox>(*window, "rcon_map")->currentText(), "q2dm1");

    const auto lastRequest = [&] { return QString::fromLatin1(server_.requests().back().mid(16)); };
    const auto menuEntry = [&](const QString& entry) {
        QTimer::singleShot(0, [entry] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->close();
                for (QAction* action : menu->actions())
                    if (action->text() == entry) action->trigger();
            }
        });
        emit players->customContextMenuRequested(QPoint(5, 5));
    };
    players->setCurrentItem(players->topLevelItem(1));
    menuEntry("Kick");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastRequest() == "kick 3"; }))
        << lastRequest().toStdString();
    QStringList asked;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return QStringLiteral("yes");
    });
    menuEntry("Ban the address...");
    // The ban kicks the player too: the engine's own filter may not hold him out.
    const auto sentCommands = [&] {
        QStringList commands;
        for (const auto& request : server_.requests())
            commands << QString::fromLatin1(request.mid(16));
        return commands;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList commands = sentCommands();
        const qsizetype banned = commands.indexOf("sv addip 10.0.0.8");
        return banned >= 0 && commands.lastIndexOf("kick 3") > banned;
    })) << sentCommands().join('|').toStdString();
    EXPECT_EQ(asked, QStringList{"Ban 10.0.0.8 from this server? This kicks the player and adds "
                                 "the address to the server's own ban list (sv addip)."});
    type(*window, "rcon_say", "  gg all ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastRequest() == "say gg all"; }));
    child<QComboBox>(*window, "rcon_map")->setEditText("q2dm2");
    click(*window, "rcon_change_map");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastRequest() == "gamemap q2dm2"; }));
    const int sent = server_.requests().size();
    child<QComboBox>(*window, "rcon_map")->setEditText("q2dm1;quit");
    click(*window, "rcon_change_map");
    EXPECT_EQ(errors_, QStringList{"\"q2dm1;quit\" is not a map's name."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastRequest() == "status"; }, 3000))
        << "asked again after the change";
    EXPECT_GE(server_.requests().size(), sent);
}

// The map box offers a list only when it has maps: with none known, a click in its text or on
// its arrow opens no blank list, and the name is typed.
TEST_F(RemoteConsoles, TheMapBoxOpensNoBlankList) {
    auto window = console(server_.address());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* map = child<QComboBox>(*window, "rcon_map");
    ASSERT_EQ(map->count(), 0);
    QTest::mouseClick(map->lineEdit(), Qt::LeftButton);
    map->showPopup(); // as a click on the arrow or Alt+Down opens it
    QTest::qWait(50);
    EXPECT_FALSE(map->view()->isVisible()) << "a blank list opened";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(map->lineEdit()->placeholderText(), "map name");

    map->addItem(QStringLiteral("q2dm1"));
    map->showPopup();
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->view()->isVisible(); }, 1000))
        << "a list with maps opens";
    map->hidePopup();
}

// The Servers window opens the chosen server's console from its button and its menu, one
// window a server.
TEST_F(RemoteConsoles, TheServersWindowOpensOneConsoleAServer) {
    FakeServer listed(statusReply("\\hostname\\Ruled\\maxclients\\8"));
    ASSERT_TRUE(servers::stored::saveFavourites(*core::launcherRegistry(), {listed.address()}));
    windows().settings().setKeyring(std::make_unique<MemoryKeyring>(kept_));
    windows().start();
    ServersWindow& window = windows().serversWindow();
    child<QComboBox>(window, "source")->setCurrentIndex(ServersWindow::Favourites);
    window.showServers();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.model().cell(listed.address(), ServerListModel::Name) == "Ruled"; }));
    window.showServer(listed.address());
    click(window, "remote_console");
    const auto consoles = [] {
        QList<RemoteConsoleWindow*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* console = qobject_cast<RemoteConsoleWindow*>(top);
                console && console->isVisible())
                shown << console;
        return shown;
    };
    ASSERT_EQ(consoles().size(), 1);
    EXPECT_EQ(consoles()[0]->server(), listed.address());
    EXPECT_EQ(consoles()[0]->windowTitle(), "Remote console: Ruled");
    click(window, "remote_console");
    EXPECT_EQ(consoles().size(), 1) << "the same window again";
}

} // namespace

namespace {
// The desktop's own keyring: on Windows the Credential Manager keeps and gives back a password;
// on a Linux desktop without a session bus (a test machine) no keyring answers, at once.
TEST(DesktopKeyring, KeepsAPasswordOrSaysItCannot) {
    const auto keyring = PasswordKeyring::system();
    const std::string key = "rcon/test-" + std::to_string(QCoreApplication::applicationPid());
    std::optional<bool> kept;
    keyring->write(key, "pa ss", [&](bool done) { kept = done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.has_value(); }, 10000));
    std::optional<std::pair<bool, std::optional<std::string>>> read;
    const auto readBack = [&] {
        read.reset();
        keyring->read(key, [&](bool available, std::optional<std::string> secret) {
            read.emplace(available, secret);
        });
        return QTest::qWaitFor([&] { return read.has_value(); }, 10000);
    };
#ifdef _WIN32
    EXPECT_TRUE(*kept);
    ASSERT_TRUE(readBack());
    EXPECT_EQ(*read, std::pair(true, std::optional<std::string>("pa ss")));
    keyring->remove(key);
    ASSERT_TRUE(readBack());
    EXPECT_EQ(*read, std::pair(true, std::optional<std::string>()));
#else
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        keyring->remove(key);
        GTEST_SKIP() << "a desktop session: its keyring is not the test's to change";
    }
    EXPECT_FALSE(*kept);
    ASSERT_TRUE(readBack());
    EXPECT_EQ(*read, std::pair(false, std::optional<std::string>()));
#endif
}
} // namespace
