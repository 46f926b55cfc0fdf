#include "launcher/browser/servers_windows.h"

#include "SecretFiles.h"
#include "browser/MastersDialog.h"
#include "browser/ServersWindow.h"
#include "joining/SlotWait.h"
#include "statuses/ServerListQuery.h"

#include "core/servers/server_lists.h"
#include "core/servers/servers_view.h"
#include "core/servers/status.h"
#include "core/servers/stored_lists.h"
#include "support/fake_servers.h"
#include "support/file_mode.h"
#include "support/pack.h"
#include "support/skip.h"
#include "ui/placement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <gtest/gtest-spi.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUdpSocket>

#include <atomic>
#include <functional>
#include <map>

using namespace testing_support;
namespace servers = core::servers;
using servers::ServerAddress;

namespace {

// A master lists two servers that answer and one that does not: both are shown with their
// names, maps, players and a ping, the third as "no answer" after its tries.
TEST_F(ServersWindows, InternetListsWhatTheMasterNamesAndAsksEachServer) {
    FakeServer frag(statusReply("\\hostname\\Frag Fest\\mapname\\q2dm3\\maxclients\\16",
                                "12 48 \"Ranger\"\n3 20 \"Phobos\"\n"));
    FakeServer ctc(
        statusReply("\\hostname\\Chicken Run\\mapname\\ctc1\\maxclients\\8\\gamedir\\ctc"));
    FakeServer silent;
    FakeMaster master({frag.address(), ctc.address(), silent.address()});
    ServersWindow& window = open({master.entry()});

    ASSERT_TRUE(waitForCell(window, frag.address(), ServerListModel::Name, "Frag Fest"));
    const ServerListModel& model = window.model();
    const auto cells = [&](const ServerAddress& server) {
        return QStringList{model.cell(server, ServerListModel::Map),
                           model.cell(server, ServerListModel::Game),
                           model.cell(server, ServerListModel::Players)};
    };
    EXPECT_EQ(cells(frag.address()), (QStringList{"q2dm3", "baseq2", "2/16"}));
    const QString ping = model.cell(frag.address(), ServerListModel::Ping);
    bool numeric = false;
    EXPECT_GE(ping.toInt(&numeric), 0);
    EXPECT_TRUE(numeric) << "a ping in ms: " << ping.toStdString();
    EXPECT_EQ(model.cell(frag.address(), ServerListModel::Address).toStdString(),
              frag.address().text());
    ASSERT_TRUE(waitForCell(window, ctc.address(), ServerListModel::Name, "Chicken Run"));
    EXPECT_EQ(cells(ctc.address()), (QStringList{"ctc1", "ctc", "0/8"}));
    // While the third is still asked, the bar counts the servers answered or given up.
    auto* progress = child<QProgressBar>(window, "list_progress");
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->isVisible() && progress->value() == 2; }));
    EXPECT_EQ(progress->maximum(), 3);
    ASSERT_TRUE(waitForCell(window, silent.address(), ServerListModel::Ping, "no answer", 4000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); })) << "the round is over";
    EXPECT_EQ(silent.asked(), 3) << "three tries";
    auto* state = child<QLabel>(window, "list_state");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return state->text() == "3 servers: 2 answered, 1 no answer.";
    })) << state->text().toStdString();

    // The chosen server's players, most frags first, and its settings.
    choose(window, frag.address());
    auto* players = child<QTreeWidget>(window, "players");
    ASSERT_EQ(players->topLevelItemCount(), 2);
    EXPECT_EQ(players->topLevelItem(0)->text(0), "Ranger");
    EXPECT_EQ(child<QTreeWidget>(window, "rules")->topLevelItem(0)->text(1), "Frag Fest");
}

// Public lists over HTTP in both forms; a list that cannot be fetched is named in the window
// and holds up nothing.
TEST_F(ServersWindows, InternetReadsHttpListsInBothForms) {
    FakeServer fromRecords(statusReply("\\hostname\\From records\\maxclients\\4"));
    FakeServer fromText(statusReply("\\hostname\\From text\\maxclients\\4"));
    QByteArray records;
    records += QByteArray("\x7f\x00\x00\x01", 4);
    records += static_cast<char>(fromRecords.address().port >> 8);
    records += static_cast<char>(fromRecords.address().port & 0xff);
    FakeWebServer recordList(records);
    FakeWebServer textList(
        QByteArray::fromStdString("# servers\n" + fromText.address().text() + "\n"));
    ServersWindow& window =
        open({"+" + recordList.url("/raw"), textList.url("/list.txt"), textList.url("/missing")});
    ASSERT_TRUE(waitForCell(window, fromRecords.address(), ServerListModel::Name, "From records"));
    ASSERT_TRUE(waitForCell(window, fromText.address(), ServerListModel::Name, "From text"));
    auto* state = child<QLabel>(window, "list_state");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->text().contains("/missing"); }))
        << state->text().toStdString();
}

TEST_F(ServersWindows, AMasterThatDoesNotAnswerIsNamedInTheWindow) {
    QUdpSocket deadMaster; // bound, silent
    ASSERT_TRUE(deadMaster.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const std::string where = "127.0.0.1:" + std::to_string(deadMaster.localPort());
    ServersWindow& window = open({where});
    auto* state = child<QLabel>(window, "list_state");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->text().startsWith("No server list"); }, 5000));
    EXPECT_EQ(state->text().toStdString(),
              "No server list could be reached: " + where + " did not answer.");
    EXPECT_TRUE(errors_.isEmpty() && messages_.isEmpty()) << "said in the window, not in a box";
}

// What servers send is shown as plain text, filtered by name, map, game and players, and a
// reply from anyone but the server asked is not taken.
TEST_F(ServersWindows, ShowPlainTextFilterAndTakeOnlyTheServersOwnReply) {
    FakeServer odd(
        statusReply("\\hostname\\<img src=x>\\mapname\\q2dm1\\maxclients\\4\\needpass\\1",
                    "1 10 \"\xd2\xe1\xee\xe7\xe5\xf2\"\n"));
    FakeServer empty(statusReply("\\hostname\\Quiet\\mapname\\q2dm2\\maxclients\\4"));
    FakeServer watched(statusReply("\\hostname\\Watched\\maxclients\\4\\needpass\\2"));
    FakeMaster master({odd.address(), empty.address(), watched.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, odd.address(), ServerListModel::Name, "<img src=x>"));
    ASSERT_TRUE(waitForCell(window, empty.address(), ServerListModel::Name, "Quiet"));
    ASSERT_TRUE(waitForCell(window, watched.address(), ServerListModel::Name, "Watched"));
    EXPECT_EQ(window.model().cell(odd.address(), ServerListModel::Password), "yes")
        << "needs a password";
    EXPECT_EQ(window.model().cell(watched.address(), ServerListModel::Password), "spectators")
        << "only spectators need one";
    EXPECT_EQ(window.model().cell(empty.address(), ServerListModel::Password), "");

    child<QLineEdit>(window, "filter")->setText("ranger");
    EXPECT_EQ(shownRows(window), 1) << "a player's name matches";
    child<QLineEdit>(window, "filter")->clear();
    child<QCheckBox>(window, "hide_empty")->setChecked(true);
    EXPECT_EQ(shownRows(window), 1);
    child<QCheckBox>(window, "hide_password")->setChecked(true);
    EXPECT_EQ(shownRows(window), 0);

    QUdpSocket stranger;
    stranger.bind(QHostAddress(QHostAddress::LocalHost), 0);
    stranger.writeDatagram(statusReply("\\hostname\\Intruder"),
                           QHostAddress(QHostAddress::LocalHost), odd.askedFrom());
    // The server's own answer to a new question comes after the stranger's on that socket:
    // once it is in, the stranger's has been read.
    child<QCheckBox>(window, "hide_password")->setChecked(false);
    const int asked = odd.asked();
    choose(window, odd.address());
    click(window, "refresh_selected");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto row = window.model().find(odd.address());
        return odd.asked() > asked && row &&
               window.model().row(*row).state == ServerListModel::State::Answered;
    }));
    EXPECT_FALSE(window.model().find({"127.0.0.1", stranger.localPort()}));
    EXPECT_EQ(window.model().cell(odd.address(), ServerListModel::Name), "<img src=x>");
}

// Join starts the folder's client with the server's game and address; a password goes into
// a file the engine executes, never onto its command line; the joined server goes first into
// Recent; a game that is not installed is not joined.
TEST_F(ServersWindows, JoinStartsTheClientAndKeepsThePasswordOffItsCommandLine) {
    fs::create_directories(q2_ / "ctc");
    FakeServer open_(statusReply("\\hostname\\Open\\mapname\\q2dm1\\maxclients\\8"));
    FakeServer locked(statusReply("\\hostname\\Locked\\gamedir\\ctc\\needpass\\1\\maxclients\\8"));
    FakeServer arena(statusReply("\\hostname\\Arena\\gamedir\\arena\\maxclients\\8"));
    FakeMaster master({open_.address(), locked.address(), arena.address()});
    ServersWindow& window = open({master.entry()});
    for (const auto* server : {&open_, &locked, &arena})
        ASSERT_TRUE(waitForCell(window, server->address(), ServerListModel::Players, "0/8"));

    choose(window, open_.address());
    click(window, "join");
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u);
    EXPECT_EQ(game_->starts()[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+connect", open_.address().text()}));

    app_.setAnswerer([](const QString&) { return QStringLiteral("s3cret"); });
    choose(window, locked.address());
    click(window, "join");
    ASSERT_EQ(game_->waitForStarts(2).size(), 2u);
    const auto args = game_->starts()[1].args;
    EXPECT_EQ(args,
              (std::vector<std::string>{"+set", "port", "0", "+set", "game", "ctc", "+exec",
                                        "tarnwick_join.cfg", "+connect", locked.address().text()}));
    const fs::path file = q2_ / "ctc" / "tarnwick_join.cfg";
    EXPECT_EQ(readBytes(file), "set password \"s3cret\"\r\n");
#ifndef _WIN32
    EXPECT_EQ(testing_support::permissions(file), 0600) << "owner only";
#endif
    EXPECT_EQ(servers::stored::recent(*core::launcherRegistry()),
              (std::vector<ServerAddress>{locked.address(), open_.address()}));

    // A game installed nowhere here: asked, and joined only on Yes.
    QStringList asked;
    bool yes = false;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return yes ? QStringLiteral("yes") : QStringLiteral("no");
    });
    choose(window, arena.address());
    click(window, "join");
    EXPECT_EQ(asked,
              QStringList{"This server plays arena, which is not installed. Join anyway? The "
                          "game downloads what the server offers."});
    EXPECT_EQ(child<QLabel>(window, "list_state")->text(), "Not joined: arena is not installed.");
    QTest::qWait(300);
    EXPECT_EQ(game_->starts().size(), 2u);
    yes = true;
    click(window, "join");
    ASSERT_EQ(game_->waitForStarts(3).size(), 3u);
    EXPECT_EQ(game_->starts()[2].args,
              (std::vector<std::string>{"+set", "port", "0", "+set", "game", "arena", "+connect",
                                        arena.address().text()}));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

// The join's password is on disk only while its game runs: removed once the game has ended,
// before a later join that needs none, and at the next start when Tarnwick ended first.
TEST_F(ServersWindows, AJoinsPasswordFileLivesAsLongAsItsGame) {
    FakeServer locked(statusReply("\\hostname\\Locked\\needpass\\1\\maxclients\\8"));
    FakeServer open_(statusReply("\\hostname\\Open\\maxclients\\8"));
    FakeMaster master({locked.address(), open_.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, locked.address(), ServerListModel::Name, "Locked"));
    ASSERT_TRUE(waitForCell(window, open_.address(), ServerListModel::Name, "Open"));
    const fs::path file = q2_ / "baseq2" / "tarnwick_join.cfg";
    app_.setAnswerer([](const QString&) { return QStringLiteral("s3cret"); });
    choose(window, locked.address());
    click(window, "join");
    EXPECT_TRUE(fs::exists(file));
    // On Windows too: the shell's open names the process it started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(file); }, 3 * SecretFiles::kPollMs))
        << "the game ended at once; its password file stayed";
    writeBytes(file, "set password \"old\"\r\n"); // as a crash would leave it
    choose(window, open_.address());
    click(window, "join");
    ASSERT_EQ(game_->waitForStarts(2).size(), 2u);
    EXPECT_FALSE(fs::exists(file)) << "an old password is not left for a join without one";

    choose(window, locked.address());
    click(window, "join");
    ASSERT_TRUE(fs::exists(file));
    windows_.reset(); // Tarnwick ends before the game
    writeBytes(file, "set password \"s3cret\"\r\n");
    windows().start();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !fs::exists(file); }, SecretFiles::kLeftoversAfterMs + 2000))
        << "left by the Tarnwick before, removed at this start";
}

// With a dedicated server chosen as the engine, the folder's game engine joins, and the
// window says which.
TEST_F(ServersWindows, ADedicatedEngineLeavesTheJoinToTheFoldersGame) {
#ifndef _WIN32
    ScopedEnv path("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    FakeProgram dedicated(makeFolder("bin"), "q2proded");
    ASSERT_TRUE(core::store::writeEngine(*core::launcherRegistry(), dedicated.path().string()));
#else
    FakeProgram dedicated(q2_, "q2proded.exe");
    ASSERT_TRUE(core::store::writeEngine(*core::launcherRegistry(), "q2proded.exe"));
#endif
    FakeServer server(statusReply("\\hostname\\Open\\maxclients\\8"));
    FakeMaster master({server.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, server.address(), ServerListModel::Name, "Open"));
    choose(window, server.address());
    click(window, "join");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u);
    EXPECT_EQ(game_->starts()[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+connect", server.address().text()}));
    EXPECT_TRUE(dedicated.starts().empty());
    // One sentence: which program joined, and why.
    const QString said = child<QLabel>(window, "list_state")->text();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^Joined with the folder's own program \\([^)]+quake2(\\.exe)?\\), since Q2PRO "
                "dedicated server \\([^)]*q2proded(\\.exe)?\\), chosen in the Quake 2 picker, is a "
                "dedicated server\\.$"))
            .match(said)
            .hasMatch())
        << said.toStdString();
}

TEST_F(ServersWindows, FavouritesAreAddedKeptAndAsked) {
    FakeServer server(statusReply("\\hostname\\Mine\\maxclients\\2"));
    ServersWindow& window = open({});
    app_.setAnswerer(
        [&](const QString&) { return QString::fromStdString(server.address().text()); });
    click(window, "add_server");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(servers::stored::favourites(*core::launcherRegistry()),
              (std::vector<ServerAddress>{server.address()}));
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    ASSERT_TRUE(waitForCell(window, server.address(), ServerListModel::Name, "Mine"));

    app_.setAnswerer([](const QString&) { return QStringLiteral("host;quit"); });
    click(window, "add_server");
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_[0], "\"host;quit\" is not a server address.");
}

// The masters are edited as a list: a typed entry is added once and only when it reads as a
// master or a list, the chosen one is removed, and OK keeps the list as it stands.
TEST_F(ServersWindows, MastersAreEditedAsAList) {
    ServersWindow& window = open({"master.example.org:27900", "http://lists.example.org/q2"});
    std::vector<std::string> seen;
    QString problem;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<MastersDialog*>(QApplication::activeModalWidget());
        if (!dialog) return ADD_FAILURE() << "no masters box";
        seen = dialog->entries();
        auto* entry = child<QLineEdit>(*dialog, "master_entry");
        for (const char* typed :
             {"host;quit", "  +http://more.example.org/list  ", "+http://more.example.org/list"}) {
            entry->setText(QString::fromLatin1(typed));
            QTest::keyClick(entry, Qt::Key_Return);
            if (problem.isEmpty()) problem = child<QLabel>(*dialog, "master_problem")->text();
            EXPECT_TRUE(dialog->isVisible()) << "Enter in the line only adds: " << typed;
        }
        auto* list = child<QListWidget>(*dialog, "master_list");
        list->setCurrentRow(0);
        click(*dialog, "remove_master");
        dialog->accept();
    });
    click(window, "masters");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(seen, (std::vector<std::string>{"master.example.org:27900",
                                              "http://lists.example.org/q2"}));
    EXPECT_EQ(problem, "\"host;quit\" is neither a master (host:port) nor a list (http://...).");
    EXPECT_EQ(
        servers::stored::listSources(*core::launcherRegistry()),
        (std::vector<std::string>{"http://lists.example.org/q2", "+http://more.example.org/list"}));

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<MastersDialog*>(QApplication::activeModalWidget())) {
            click(*dialog, "remove_master"); // nothing chosen: nothing removed
            dialog->reject();
        }
    });
    click(window, "masters");
    EXPECT_EQ(servers::stored::listSources(*core::launcherRegistry()).size(), 2u);
}

// "Servers asked at once" in the Masters box is kept, and a refresh keeps no more status
// requests than that in flight: six silent servers, two asked at a time.
TEST_F(ServersWindows, TheServersAskedAtOnceAreKeptAndHeldTo) {
    std::vector<std::unique_ptr<FakeServer>> silent;
    std::vector<ServerAddress> listed;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<FakeServer>());
        listed.push_back(silent.back()->address());
    }
    ASSERT_TRUE(servers::stored::saveFavourites(*core::launcherRegistry(), listed));
    ServersWindow& window = open({});
    int shown = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<MastersDialog*>(QApplication::activeModalWidget());
        if (!dialog) return ADD_FAILURE() << "no masters box";
        auto* queries = child<QSpinBox>(*dialog, "queries_in_flight");
        shown = queries->value();
        queries->setValue(2);
        dialog->accept();
    });
    click(window, "masters");
    EXPECT_EQ(shown, 64) << "the default";
    EXPECT_EQ(servers::stored::queriesInFlight(*core::launcherRegistry()), 2);
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    const auto asked = [&] {
        int count = 0;
        for (const auto& server : silent)
            count += server->asked() > 0 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() == 2; }));
    QTest::qWait(150); // well within a try's time: nothing more goes
    EXPECT_EQ(asked(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() == 4; }, 3 * 1500 + 1500))
        << "the next two once the first two had their three tries";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(silent[static_cast<std::size_t>(i)]->asked(), 3);
}

/** The address of the server the window's list has chosen; empty for none. */
std::string chosenAddress(ServersWindow& window) {
    const QModelIndex current =
        window.findChild<QTreeView*>(QStringLiteral("server_list"))->currentIndex();
    return current.isValid()
               ? current.siblingAtColumn(ServerListModel::Address).data().toString().toStdString()
               : std::string();
}

// What a player does with the window: the server chosen stays chosen when F5 lists it again,
// choosing a favourite keeps the window's width, Enter in the filter joins the one server left,
// a server chosen in the list clears another one's address from "Connect to:", and the window
// opens again where it was left.
TEST_F(ServersWindows, TheChosenServerStaysChosenAndTheWindowKeepsItsShape) {
    FakeServer alpha(statusReply("\\hostname\\Alpha\\maxclients\\8"));
    FakeServer beta(statusReply("\\hostname\\Beta\\maxclients\\8"));
    FakeMaster master({alpha.address(), beta.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, beta.address(), ServerListModel::Name, "Beta"));
    ASSERT_TRUE(waitForCell(window, alpha.address(), ServerListModel::Name, "Alpha"));
    choose(window, beta.address());
    QTest::keyClick(&window, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return master.queries() == 2; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosenAddress(window) == beta.address().text(); }))
        << "chosen again once listed again";

    auto* favourite = child<QPushButton>(window, "favourite");
    const int width = window.width();
    click(window, "favourite");
    EXPECT_EQ(favourite->text(), "Remove from favourites");
    QTest::qWait(50);
    EXPECT_EQ(window.width(), width) << "the longer label fits where the shorter was";
    child<QTreeView>(window, "server_list")->setCurrentIndex({});
    EXPECT_EQ(favourite->text(), "Add to favourites") << "no row chosen: nothing to remove";

    auto* quick = child<QLineEdit>(window, "quick_connect");
    quick->setText(QString::fromStdString(alpha.address().text()));
    choose(window, beta.address());
    EXPECT_EQ(quick->text(), "") << "another server was chosen";
    choose(window, alpha.address());
    quick->setText(QString::fromStdString(alpha.address().text()));
    choose(window, alpha.address());
    EXPECT_EQ(quick->text(), QString::fromStdString(alpha.address().text()));

    auto* filter = child<QLineEdit>(window, "filter");
    filter->setText("alph");
    ASSERT_EQ(shownRows(window), 1);
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u) << "Enter joined the one server left";
    EXPECT_EQ(game_->starts()[0].args.back(), alpha.address().text());

    window.setGeometry(QRect(QPoint(40, 50), window.size()));
    window.hide();
    window.showServers(); // where the player put it, inside the screen
    const QPoint left = window.geometry().topLeft();
    EXPECT_EQ(left.y(), 50);
    window.hide();
    window.move(0, 0); // as a desktop places a window anew
    window.showServers();
    EXPECT_EQ(window.geometry().topLeft(), left);
}

// F5 lists again and Ctrl+F goes to the filter; the list's menu joins and asks one server.
TEST_F(ServersWindows, KeysAndTheListsMenuReachTheCommands) {
    FakeServer server(statusReply("\\hostname\\Keys\\maxclients\\8"));
    FakeMaster master({server.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, server.address(), ServerListModel::Name, "Keys"));
    EXPECT_EQ(master.queries(), 1);
    QTest::keyClick(&window, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return master.queries() == 2; }));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(window, "filter"));
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(window, "quick_connect"));

    ASSERT_TRUE(waitForCell(window, server.address(), ServerListModel::Name, "Keys"));
    choose(window, server.address());
    QStringList entries;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    entries << action->text() + (action->isEnabled() ? "" : " (off)");
            menu->close();
        }
    });
    auto* list = child<QTreeView>(window, "server_list");
    emit list->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(entries,
              (QStringList{"Join", "Spectate (off)", "Refresh this server", "Copy the address",
                           "Copy the quake2:// link", "Add to favourites", "Remote console"}))
        << "a server without maxspectators takes no spectators";
}

// Quick connect takes an address or a link: Enter asks the server and chooses its row, a
// second Enter joins; anything else is refused and lists nothing. A link pasted into the
// filter is taken the same way.
TEST_F(ServersWindows, QuickConnectAsksATypedServerAndTheSecondEnterJoins) {
    FakeServer server(statusReply("\\hostname\\Typed\\maxclients\\8"));
    ServersWindow& window = open({});
    auto* quick = child<QLineEdit>(window, "quick_connect");
    for (const char* hostile : {"host;quit", "+connect evil", "quake2://a b", "10.0.0.1:0"}) {
        errors_.clear();
        quick->setText(hostile);
        QTest::keyClick(quick, Qt::Key_Return);
        EXPECT_EQ(errors_.size(), 1) << hostile;
        EXPECT_EQ(window.model().size(), 0) << hostile;
    }
    quick->setText(QString::fromStdString(" " + server.address().text() + " "));
    QTest::keyClick(quick, Qt::Key_Return);
    ASSERT_TRUE(waitForCell(window, server.address(), ServerListModel::Name, "Typed"));
    EXPECT_EQ(window.chosen(), server.address());
    EXPECT_TRUE(game_->starts().empty()) << "the first Enter only asks";
    QTest::keyClick(quick, Qt::Key_Return);
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u);
    EXPECT_EQ(game_->starts()[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+connect", server.address().text()}));

    FakeServer pasted(statusReply("\\hostname\\Pasted\\maxclients\\8"));
    auto* filter = child<QLineEdit>(window, "filter");
    filter->setText(QString::fromStdString("quake2://" + pasted.address().text() + "/"));
    EXPECT_TRUE(filter->text().isEmpty()) << "not taken as filter text";
    EXPECT_EQ(quick->text().toStdString(), "quake2://" + pasted.address().text() + "/");
    ASSERT_TRUE(waitForCell(window, pasted.address(), ServerListModel::Name, "Pasted"));
    EXPECT_EQ(window.chosen(), pasted.address());
    EXPECT_EQ(game_->starts().size(), 1u);
}

// Filters that hide servers say so, with a way to clear them; a server named in Connect to:
// is shown and chosen whatever they say, and asked again when it was listed already.
TEST_F(ServersWindows, FiltersSayWhatTheyHideAndANamedServerShowsWhateverTheySay) {
    FakeServer ctf(statusReply("\\hostname\\Flags\\gamedir\\ctf\\maxclients\\8"));
    FakeServer plain(statusReply("\\hostname\\Plain\\maxclients\\8"));
    ASSERT_TRUE(servers::stored::saveFavourites(*core::launcherRegistry(),
                                                {ctf.address(), plain.address()}));
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    ASSERT_TRUE(waitForCell(window, plain.address(), ServerListModel::Name, "Plain"));
    ASSERT_TRUE(waitForCell(window, ctf.address(), ServerListModel::Name, "Flags"));
    child<QLineEdit>(window, "filter")->setText("flags");
    auto* state = child<QLabel>(window, "list_state");
    auto* showAll = child<QPushButton>(window, "clear_filters");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->text().contains("1 of 2 shown."); }, 3000))
        << state->text().toStdString();
    EXPECT_TRUE(showAll->isVisibleTo(&window));

    const int asked = plain.asked();
    auto* quick = child<QLineEdit>(window, "quick_connect");
    quick->setText(QString::fromStdString(plain.address().text()));
    QTest::keyClick(quick, Qt::Key_Return);
    EXPECT_EQ(window.chosen(), plain.address()) << "shown and chosen though the filter hides it";
    EXPECT_EQ(shownRows(window), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return plain.asked() > asked; }, 3000))
        << "asked again at once";

    click(window, "clear_filters");
    EXPECT_TRUE(child<QLineEdit>(window, "filter")->text().isEmpty());
    EXPECT_EQ(shownRows(window), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->text().contains("shown."); }, 3000))
        << state->text().toStdString();
    EXPECT_FALSE(showAll->isVisibleTo(&window));
}

TEST_F(ServersWindows, OneServerUnderTwoNamesIsOneRowUnderTheName) {
    FakeServer server(statusReply("\\hostname\\Twice\\maxclients\\4"));
    const ServerAddress named{"localhost", server.address().port};
    ASSERT_TRUE(
        servers::stored::saveFavourites(*core::launcherRegistry(), {server.address(), named}));
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    auto* state = child<QLabel>(window, "list_state");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->text() == "1 server: 1 answered, 0 no answer."; }, 5000))
        << state->text().toStdString();
    EXPECT_EQ(window.model().cell(named, ServerListModel::Name), "Twice");
    EXPECT_FALSE(window.model().find(server.address()));
    EXPECT_EQ(shownRows(window), 1);
    EXPECT_FALSE(child<QPushButton>(window, "stop")->isEnabled()) << "nothing is being asked";
}

/**
 * A server behind a relay that delays each reply and drops the first request: a reply to a
 * retry may answer either try. It runs on a thread of its own, so that the window's work
 * never delays its replies.
 */
class DelayedServer {
  public:
    explicit DelayedServer(int delayMs)
        : thread_(QThread::create([this, delayMs] {
              QUdpSocket socket;
              socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
              port_ = socket.localPort();
              int requests = 0;
              QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
                  while (socket.hasPendingDatagrams()) {
                      const QNetworkDatagram asked = socket.receiveDatagram();
                      if (asked.data() != kStatusRequest || ++requests == 1) continue; // lost
                      QTimer::singleShot(
                          delayMs, Qt::PreciseTimer, &socket,
                          [&socket, to = asked.senderAddress(), port = asked.senderPort()] {
                              socket.writeDatagram(statusReply("\\hostname\\Far"), to,
                                                   static_cast<quint16>(port));
                          });
                  }
              });
              bound_.release();
              QEventLoop serving; // until the thread is told to quit
              serving.exec();
          })) {
        thread_->start();
        bound_.acquire();
    }
    ~DelayedServer() {
        thread_->quit();
        thread_->wait();
    }
    DelayedServer(const DelayedServer&) = delete;
    DelayedServer& operator=(const DelayedServer&) = delete;
    ServerAddress address() const { return {"127.0.0.1", port_.load()}; }

  private:
    std::atomic<quint16> port_ = 0;
    QSemaphore bound_;
    std::unique_ptr<QThread> thread_;
};

// Servers 50, 300, 650 and 900 ms away whose first request is lost show their round trip,
// not the time since their latest retry: a reply after a retry gives
// no ping, and the server is asked once more, alone.
TEST_F(ServersWindows, APingIsTheRoundTripOfTheRequestAnswered) {
    const int delays[] = {50, 300, 650, 900};
    std::vector<std::unique_ptr<DelayedServer>> relays;
    std::vector<ServerAddress> listed;
    for (const int delay : delays) {
        relays.push_back(std::make_unique<DelayedServer>(delay));
        listed.push_back(relays.back()->address());
    }
    ASSERT_TRUE(servers::stored::saveFavourites(*core::launcherRegistry(), listed));
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window.model().cell(listed[i], ServerListModel::Ping).isEmpty(); },
            10000))
            << delays[i] << " ms: asked alone for its ping";
        const int ping = window.model().cell(listed[i], ServerListModel::Ping).toInt();
        // 10% or 10 ms, and 10 ms more: a loaded test machine reads a reply a little late.
        const int slack = std::max(10, delays[i] / 10) + 10;
        EXPECT_GE(ping, delays[i]);
        EXPECT_LE(ping, delays[i] + slack) << delays[i] << " ms away";
    }
}

// The game and ping filters narrow the list, come back with the saved view, and a row whose
// map this installation lacks is marked, saying whether the game will download it.
TEST_F(ServersWindows, GameAndPingFiltersAndTheMapsNotInstalled) {
    writeBytes(q2_ / "baseq2" / "pak0.pak", makePack({"maps/q2dm1.bsp"}));
    FakeServer here(statusReply("\\hostname\\Here\\mapname\\q2dm1\\maxclients\\8"));
    FakeServer elsewhere(
        statusReply("\\hostname\\Elsewhere\\mapname\\q2dm9\\maxclients\\8\\allow_download\\1"));
    FakeServer flags(
        statusReply("\\hostname\\Flags\\mapname\\q2ctf1\\gamedir\\ctf\\maxclients\\8"));
    DelayedServer slow(200);
    ASSERT_TRUE(servers::stored::saveFavourites(
        *core::launcherRegistry(),
        {here.address(), elsewhere.address(), flags.address(), slow.address()}));
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window.model().cell(slow.address(), ServerListModel::Ping).isEmpty(); },
        10000));
    const auto mark = [&](const ServerAddress& server) { return mapMark(window, server); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mark(elsewhere.address()).isEmpty(); }));
    EXPECT_EQ(mark(elsewhere.address()), "map not installed: the game will download it");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mark(flags.address()).isEmpty(); }));
    EXPECT_EQ(mark(flags.address()), "map not installed");
    EXPECT_EQ(mark(here.address()), "") << "q2dm1 is in baseq2's pack";
    EXPECT_EQ(window.model().cell(elsewhere.address(), ServerListModel::Map), "q2dm9")
        << "the map's text stays as the server said it";

    auto* games = child<QComboBox>(window, "game_filter");
    QStringList offered;
    for (int i = 0; i < games->count(); ++i)
        offered << games->itemText(i);
    EXPECT_EQ(offered, (QStringList{"All games", "baseq2", "ctf"}));
    EXPECT_EQ(shownRows(window), 4);
    games->setCurrentIndex(games->findText("ctf"));
    EXPECT_EQ(shownRows(window), 1);
    games->setCurrentIndex(0);
    child<QLineEdit>(window, "max_ping")->setText("100");
    EXPECT_EQ(shownRows(window), 3) << "the server 200 ms away is hidden";
    child<QLineEdit>(window, "max_ping")->clear();
    EXPECT_EQ(shownRows(window), 4) << "empty: no limit";

    games->setCurrentIndex(games->findText("ctf"));
    child<QLineEdit>(window, "max_ping")->setText("250");
    window.hide();
    const auto kept =
        servers::readServersView(*core::launcherRegistry(), 5, ServerListModel::ColumnCount);
    EXPECT_EQ(kept.maxPing, 250);
    EXPECT_EQ(kept.game, "ctf");
    windows_.reset();
    windows().start();
    trigger(mainWindow(), "Servers1");
    ServersWindow& again = windows().serversWindow();
    EXPECT_EQ(child<QComboBox>(again, "game_filter")->currentText(), "ctf");
    EXPECT_EQ(child<QLineEdit>(again, "max_ping")->text(), "250");
}

// The fake servers and master take the requests as Quake 2's do, and nothing else: a request
// the launcher got wrong fails the test that sent it, not only a run with the real engines.
TEST(FakeServers, ARequestNoServerAnswersFailsTheTest) {
    FakeServer server(statusReply("\\hostname\\Fake"));
    FakeMaster master({server.address()});
    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const auto send = [&](const QByteArray& bytes, quint16 port) {
        client.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), port);
    };
    EXPECT_NONFATAL_FAILURE(
        {
            send("\xff\xff\xff\xffgetstatus", server.address().port);
            static_cast<void>(QTest::qWaitFor([&] { return server.asked() == 1; }));
        },
        "no server answers");
    EXPECT_NONFATAL_FAILURE(
        {
            send("getservers 34", std::stoi(master.entry().substr(10)));
            QTest::qWait(200);
        },
        "no master answers");
    send(kStatusRequest, server.address().port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }));
    EXPECT_EQ(client.receiveDatagram().data(), statusReply("\\hostname\\Fake"));
}

// The list's model keeps Qt's rules for models through rounds that list, merge one server
// under two names into one row, set rows' addresses and statuses, and clear them again.
TEST_F(ServersWindows, TheListModelKeepsToQtsModelRules) {
    FakeServer server(statusReply("\\hostname\\Twice\\maxclients\\4"));
    FakeServer other(statusReply("\\hostname\\Other\\maxclients\\4", "3 40 \"Ranger\"\n"));
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const ServerAddress named{"localhost", server.address().port};
    ASSERT_TRUE(servers::stored::saveFavourites(
        *core::launcherRegistry(),
        {server.address(), other.address(), named, {"127.0.0.1", silent.localPort()}}));
    ServersWindow& window = open({});
    auto* shown =
        qobject_cast<QSortFilterProxyModel*>(child<QTreeView>(window, "server_list")->model());
    ASSERT_NE(shown, nullptr);
    QAbstractItemModelTester modelRules(shown->sourceModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester viewRules(shown,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    ASSERT_TRUE(waitForCell(window, named, ServerListModel::Name, "Twice"));
    ASSERT_TRUE(waitForCell(window, other.address(), ServerListModel::Name, "Other"));
    EXPECT_EQ(window.model().size(), 3) << "one row for the server under two names";
    child<QCheckBox>(window, "hide_empty")->setChecked(true);
    click(window, "refresh");
    ASSERT_TRUE(waitForCell(window, other.address(), ServerListModel::Name, "Other"));
    click(window, "stop");
    source->setCurrentIndex(ServersWindow::Recent);
    emit source->activated(ServersWindow::Recent);
    EXPECT_EQ(window.model().size(), 0);
}

// An empty datagram or another command from the server asked does not end its query: the
// status reply after it is taken.
TEST_F(ServersWindows, OnlyAReadableStatusAnswersAQuery) {
    QUdpSocket server;
    ASSERT_TRUE(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QObject::connect(&server, &QUdpSocket::readyRead, [&] {
        while (server.hasPendingDatagrams()) {
            const QNetworkDatagram asked = server.receiveDatagram();
            for (const QByteArray& reply : {QByteArray(),
                                            QByteArray("\xff\xff\xff\xff"
                                                       "ack"),
                                            statusReply("\\hostname\\Late\\maxclients\\2")})
                server.writeDatagram(reply, asked.senderAddress(), asked.senderPort());
        }
    });
    const ServerAddress address{"127.0.0.1", server.localPort()};
    FakeMaster master({address});
    ServersWindow& window = open({master.entry()});
    EXPECT_TRUE(waitForCell(window, address, ServerListModel::Name, "Late"));
    EXPECT_EQ(window.model().cell(address, ServerListModel::Players), "0/2");
}

/** Has the LAN search ask the test's own ports while it lives; the usual ones after. */
struct ScopedLanPorts {
    ScopedLanPorts(int first, int last) { ServerListQuery::setLanPorts(first, last); }
    ~ScopedLanPorts() {
        ServerListQuery::setLanPorts(core::servers::kDefaultServerPort,
                                     core::servers::kDefaultServerPort + 4);
    }
};

/** Binds two neighbouring ports of 127.0.0.1 that nothing holds; false when none were found. */
bool bindNeighbours(QUdpSocket& first, QUdpSocket& second) {
    for (int tries = 0; tries < 50; ++tries) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0) || probe.localPort() == 65535)
            continue;
        const quint16 port = probe.localPort();
        probe.close();
        if (first.bind(QHostAddress(QHostAddress::LocalHost), port) &&
            second.bind(QHostAddress(QHostAddress::LocalHost), port + 1))
            return true;
        first.close();
        second.close();
    }
    return false;
}

// The LAN search takes the replies to its own broadcast, while it waits for them and as they
// come, and asks nobody back; a sender on a server's port afterwards is nobody's row.
TEST_F(ServersWindows, TheLanSearchTakesOnlyRepliesToItsBroadcast) {
    // Ports of their own, apart from the other LAN test's, which may run at the same time. The
    // server answers each socket's first request only: a window that asked it back would ask
    // again and again.
    QUdpSocket lan, spoof;
    ASSERT_TRUE(bindNeighbours(lan, spoof));
    const ScopedLanPorts searched(lan.localPort(), spoof.localPort());
    // Counted for each asking socket apart: another test's LAN search, running at the same
    // time, broadcasts to this port too.
    std::map<quint16, int> asked;
    QObject::connect(&lan, &QUdpSocket::readyRead, [&] {
        while (lan.hasPendingDatagrams()) {
            const QNetworkDatagram request = lan.receiveDatagram();
            const auto from = static_cast<quint16>(request.senderPort());
            if (asked[from]++ == 0)
                lan.writeDatagram(statusReply("\\hostname\\Basement\\maxclients\\8"),
                                  request.senderAddress(), from);
        }
    });
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Lan);
    emit source->activated(ServersWindow::Lan);
    ASSERT_TRUE(
        waitForCell(window, {"127.0.0.1", lan.localPort()}, ServerListModel::Name, "Basement"));
    QTest::qWait(100);
    const auto broadcastCopies = asked; // one a broadcast address that reaches this computer
    for (const auto& [windowPort, count] : broadcastCopies)
        spoof.writeDatagram(QByteArray("\xff\xff\xff\xff"
                                       "ack"),
                            QHostAddress(QHostAddress::LocalHost), windowPort);
    QTest::qWait(3500); // the search is over
    for (const auto& [windowPort, count] : broadcastCopies)
        spoof.writeDatagram(statusReply("\\hostname\\Spoofed"),
                            QHostAddress(QHostAddress::LocalHost), windowPort);
    // A server asked afterwards answers after the spoof on that socket: once its row is in,
    // the spoof has been read.
    FakeServer later(statusReply("\\hostname\\Later"));
    child<QLineEdit>(window, "quick_connect")
        ->setText(QString::fromStdString(later.address().text()));
    QTest::keyClick(child<QLineEdit>(window, "quick_connect"), Qt::Key_Return);
    ASSERT_TRUE(waitForCell(window, later.address(), ServerListModel::Name, "Later"));
    EXPECT_FALSE(window.model().find({"127.0.0.1", spoof.localPort()}));
    for (const auto& [windowPort, count] : broadcastCopies)
        EXPECT_EQ(asked[windowPort], count) << "asked by the broadcast alone, never again";
}

// A LAN server of this computer answers the broadcast of each of its networks from that
// network's address: it is one row, on loopback; and a LAN row is marked and offers its game
// to the filter as any answered row does.
TEST_F(ServersWindows, ALanServerOfThisComputerIsOneRowWithItsMarkAndGame) {
    bool otherNetwork = false;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            otherNetwork =
                otherNetwork || (!entry.ip().isLoopback() && !entry.broadcast().isNull());
    QUdpSocket lan, unused;
    ASSERT_TRUE(bindNeighbours(lan, unused));
    const quint16 port = lan.localPort();
    lan.close();
    ASSERT_TRUE(lan.bind(QHostAddress(QHostAddress::AnyIPv4), port, QUdpSocket::ShareAddress));
    const ScopedLanPorts searched(port, port);
    int replies = 0;
    QObject::connect(&lan, &QUdpSocket::readyRead, [&] {
        while (lan.hasPendingDatagrams()) {
            const QNetworkDatagram request = lan.receiveDatagram();
            if (!request.data().startsWith("\xff\xff\xff\xffstatus")) continue;
            ++replies; // from the address the request came to
            QNetworkDatagram reply = request.makeReply(
                statusReply("\\hostname\\Cellar\\mapname\\mymap\\gamedir\\ctf\\maxclients\\8"));
            lan.writeDatagram(reply);
        }
    });
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Lan);
    emit source->activated(ServersWindow::Lan);
    const ServerAddress here{"127.0.0.1", port};
    ASSERT_TRUE(waitForCell(window, here, ServerListModel::Name, "Cellar"));
    QTest::qWait(3500); // the search is over
    EXPECT_EQ(window.model().size(), 1) << replies << " replies";
    EXPECT_EQ(mapMark(window, here), "map not installed");
    auto* games = child<QComboBox>(window, "game_filter");
    QStringList offered;
    for (int i = 0; i < games->count(); ++i)
        offered << games->itemText(i);
    EXPECT_TRUE(offered.contains("ctf")) << offered.join('|').toStdString();
    if (!otherNetwork) GTEST_SKIP() << "no network beside loopback: one address answered";
    EXPECT_GE(replies, 2) << "the broadcast of another network reached the server too";
}

// A list that never ends is refused at its bound.
TEST_F(ServersWindows, AnEndlessListIsRefusedAtItsBound) {
    RawWebServer endless([](QTcpSocket* client) {
        client->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto* more = new QTimer(client);
        QObject::connect(more, &QTimer::timeout, client, [client] {
            if (client->bytesToWrite() < (1 << 20))
                client->write("10000\r\n" + QByteArray(0x10000, '1') + "\r\n");
        });
        more->start(1);
    });
    ServersWindow& window = open({endless.url()});
    auto* state = child<QLabel>(window, "list_state");
    QElapsedTimer took;
    took.start();
    // The window thread streams 4 MB from itself, which a loaded machine under Wine slows; the
    // list's own time is 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->text().contains("larger than 4 MB"); }, 12000))
        << state->text().left(300).toStdString() << " (after " << took.elapsed() << " ms)";
}

// An error's endless reason phrase is cut and cleaned before it reaches the state line, and
// Refresh ends the downloads under way.
TEST_F(ServersWindows, AnErrorIsNamedShortAndRefreshEndsTheDownloads) {
    RawWebServer rude([](QTcpSocket* client) {
        client->write("HTTP/1.1 500 " + QByteArray(6000, 'X') +
                      "\x1b[2J\x07\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        client->disconnectFromHost();
    });
    ServersWindow& window = open({rude.url()});
    auto* state = child<QLabel>(window, "list_state");
    // Qt's HTTP reader takes a long status line slowly under Wine (60 KB in some 8 s).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->text().contains(QString::fromStdString(rude.url())); }, 12000))
        << state->text().left(300).toStdString();
    EXPECT_TRUE(state->text().contains("XXXXXXXX")) << "the server's own reason, not a time-out";
    EXPECT_LT(state->text().size(), 600) << "cut short";
    for (const QChar c : state->text())
        EXPECT_GE(c.unicode(), 0x20) << "no control characters";
    EXPECT_LT(window.width(), 1600);

    RawWebServer silent([](QTcpSocket*) {}); // takes the request and never answers
    ASSERT_TRUE(servers::stored::saveListSources(*core::launcherRegistry(), {silent.url()}));
    click(window, "refresh");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 1; }, 3000));
    click(window, "refresh");
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.closed() >= 1; }, 3000))
        << "the first round's download was left running";
    click(window, "stop");
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.closed() == silent.connections(); }, 3000));
}

TEST_F(ServersWindows, TheLanSearchFindsAServerOnThisComputer) {
    FakeServer lan(statusReply("\\hostname\\Basement\\maxclients\\8"));
    ASSERT_TRUE(lan.bound());
    const ScopedLanPorts searched(lan.address().port, lan.address().port);
    ServersWindow& window = open({});
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Lan);
    emit source->activated(ServersWindow::Lan);
    ASSERT_TRUE(waitForCell(window, lan.address(), ServerListModel::Name, "Basement"));
}

// Spectate joins a server that takes spectators with `spectator 1`; a spectator password is
// asked and goes into the executed file, never onto the command line.
TEST_F(ServersWindows, SpectateJoinsWithTheSpectatorPasswordInTheFile) {
    FakeServer watched(
        statusReply("\\hostname\\Watched\\maxclients\\8\\maxspectators\\4\\needpass\\2"));
    FakeServer plain(statusReply("\\hostname\\Plain\\maxclients\\8"));
    FakeMaster master({watched.address(), plain.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, watched.address(), ServerListModel::Name, "Watched"));
    ASSERT_TRUE(waitForCell(window, plain.address(), ServerListModel::Name, "Plain"));
    auto* spectate = child<QPushButton>(window, "spectate");
    choose(window, plain.address());
    EXPECT_FALSE(spectate->isEnabled()) << "no maxspectators";
    choose(window, watched.address());
    ASSERT_TRUE(spectate->isEnabled());
    EXPECT_EQ(window.model().cell(watched.address(), ServerListModel::Password), "spectators")
        << "a spectator password alone lets players in, and is shown";

    QStringList asked;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return QStringLiteral("watch me");
    });
    click(window, "spectate");
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u);
    EXPECT_EQ(asked, QStringList{"Watched (" + QString::fromStdString(watched.address().text()) +
                                 ") needs a spectator password:"})
        << "named as the list names it";
    EXPECT_EQ(
        game_->starts()[0].args,
        (std::vector<std::string>{"+set", "port", "0", "+set", "spectator", "1", "+exec",
                                  "tarnwick_join.cfg", "+connect", watched.address().text()}));
    const fs::path file = q2_ / "baseq2" / "tarnwick_join.cfg";
    EXPECT_EQ(readBytes(file), "set spectator \"watch me\"\r\n");
#ifndef _WIN32
    EXPECT_EQ(testing_support::permissions(file), 0600) << "owner only";
#endif
}

// Buddies: counted in their column on each server, marked among the players, the only ones
// shown with the box ticked, and told in the state line when they come; the list is edited
// in its dialog and kept.
TEST_F(ServersWindows, BuddiesAreCountedMarkedFilteredAndTold) {
    ASSERT_EQ(servers::stored::saveBuddies(*core::launcherRegistry(), {"ranger", "[c]*"}),
              servers::stored::Change::Made);
    const std::string coloured = "\xd2\xe1\xee\xe7\xe5\xf2"; // "Ranger" in the game's colours
    FakeServer frag(
        statusReply("\\hostname\\Frag Fest\\maxclients\\8",
                    "3 40 \"" + coloured + "\"\n1 20 \"[C]phobos\"\n0 30 \"rangers\"\n"));
    FakeServer quiet(statusReply("\\hostname\\Quiet\\maxclients\\8", "0 30 \"nobody\"\n"));
    FakeMaster master({frag.address(), quiet.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, frag.address(), ServerListModel::Buddies, "2"));
    ASSERT_TRUE(waitForCell(window, quiet.address(), ServerListModel::Name, "Quiet"));
    EXPECT_EQ(window.model().cell(quiet.address(), ServerListModel::Buddies), "");
    auto* state = child<QLabel>(window, "list_state");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return state->text().endsWith("Ranger, [C]phobos are playing on Frag Fest.");
    })) << state->text().toStdString();

    choose(window, frag.address());
    auto* players = child<QTreeWidget>(window, "players");
    ASSERT_EQ(players->topLevelItemCount(), 3);
    QStringList marked;
    for (int i = 0; i < players->topLevelItemCount(); ++i)
        if (players->topLevelItem(i)->text(3) == "buddy")
            marked << players->topLevelItem(i)->text(0);
    EXPECT_EQ(marked, (QStringList{"Ranger", "[C]phobos"}));

    child<QCheckBox>(window, "only_buddies")->setChecked(true);
    EXPECT_EQ(shownRows(window), 1);
    child<QCheckBox>(window, "only_buddies")->setChecked(false);
    EXPECT_EQ(shownRows(window), 2);

    // Listed again with the same players: nobody came, nothing told.
    click(window, "refresh");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return state->text() == "2 servers: 2 answered, 0 no answer.";
    })) << state->text().toStdString();

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            auto* list = child<QPlainTextEdit>(*dialog, "buddy_list");
            EXPECT_EQ(list->toPlainText(), "ranger\n[c]*");
            list->setPlainText("nobody\n\n  nobody ");
            dialog->accept();
        }
    });
    click(window, "buddies");
    EXPECT_EQ(servers::stored::buddies(*core::launcherRegistry()),
              std::vector<std::string>{"nobody"});
    EXPECT_EQ(window.model().cell(frag.address(), ServerListModel::Buddies), "");
    EXPECT_EQ(window.model().cell(quiet.address(), ServerListModel::Buddies), "1");
}

// Sorted by a column, the rows follow the replies: a server whose answer puts it first moves
// there, and the chosen row stays chosen.
TEST_F(ServersWindows, RowsStaySortedAsRepliesComeIn) {
    FakeServer two(statusReply("\\hostname\\Two\\maxclients\\8", "0 1 \"a\"\n0 1 \"b\"\n"));
    FakeServer late(statusReply("\\hostname\\Late\\maxclients\\8"));
    FakeMaster master({two.address(), late.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, late.address(), ServerListModel::Players, "0/8"));
    ASSERT_TRUE(waitForCell(window, two.address(), ServerListModel::Players, "2/8"));
    auto* list = child<QTreeView>(window, "server_list");
    list->sortByColumn(ServerListModel::Players, Qt::DescendingOrder);
    const auto firstRow = [&] {
        return list->model()->index(0, ServerListModel::Name).data().toString();
    };
    EXPECT_EQ(firstRow(), "Two");
    choose(window, two.address());

    late.setReply(
        statusReply("\\hostname\\Late\\maxclients\\8", "0 1 \"a\"\n0 1 \"b\"\n0 1 \"c\"\n"));
    window.refresh_selectedClick(); // asks the chosen server; the other is asked below
    choose(window, late.address());
    click(window, "refresh_selected");
    choose(window, two.address());
    ASSERT_TRUE(waitForCell(window, late.address(), ServerListModel::Players, "3/8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstRow() == "Late"; }, 2000)) << "sorted again";
    EXPECT_EQ(window.chosen(), two.address()) << "the chosen row stays chosen";
}

// Everything the player set in the window comes back at the next opening, in a new Tarnwick;
// a saved view that cannot be used is ignored without a word.
// Tarnwick ending with the Servers window open (the tray's Quit, the main window closed) keeps
// its view too.
TEST_F(ServersWindows, TheViewIsKeptWhenTarnwickEndsWithTheWindowOpen) {
    ServersWindow& first = open({});
    child<QComboBox>(first, "source")->setCurrentIndex(ServersWindow::Recent);
    child<QLineEdit>(first, "filter")->setText("ctf");
    ASSERT_TRUE(first.isVisible());
    // In the program's own event loop, which the end leaves (and which, left, lets later
    // event loops of the test program run again).
    QObject thisTest; // the timers go with the test, never ending a later one's loop
    QTimer::singleShot(0, &thisTest, [&] { app_.requestEnd(); });
    QTimer::singleShot(3000, &thisTest, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "ended";
    windows_.reset();
    windows().start();
    trigger(mainWindow(), "Servers1");
    ServersWindow& again = windows().serversWindow();
    EXPECT_EQ(child<QComboBox>(again, "source")->currentIndex(), ServersWindow::Recent);
    EXPECT_EQ(child<QLineEdit>(again, "filter")->text(), "ctf");
    again.hide();
}

TEST_F(ServersWindows, TheViewIsKeptAndAHostileOneIgnored) {
    ServersWindow& first = open({});
    auto* list = child<QTreeView>(first, "server_list");
    child<QComboBox>(first, "source")->setCurrentIndex(ServersWindow::Recent);
    list->sortByColumn(ServerListModel::Ping, Qt::DescendingOrder);
    child<QLineEdit>(first, "filter")->setText("dm");
    for (const char* box : {"hide_empty", "hide_password", "only_buddies"})
        child<QCheckBox>(first, box)->setChecked(true);
    list->header()->resizeSection(ServerListModel::Map, 133);
    auto* split = first.findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(split, nullptr);
    // Larger than the window's least size, which the platform's fonts decide, and within the
    // screen's available area with a window manager's frame around it, where it can be.
    const QRect free = first.screen()->availableGeometry();
    const QRect kept(
        free.left() + 40, free.top() + 50,
        std::max(std::min(900, free.width() - 60), first.minimumSizeHint().width()),
        std::max(std::min(560, free.height() - 100), first.minimumSizeHint().height()));
    first.setGeometry(kept);
    QTest::qWait(50);
    split->setSizes({240, 160});
    QTest::qWait(50);
    const QList<int> sizes = split->sizes();
    first.hide();

    windows_.reset();
    windows().start();
    trigger(mainWindow(), "Servers1");
    ServersWindow& again = windows().serversWindow();
    auto* listAgain = child<QTreeView>(again, "server_list");
    EXPECT_EQ(child<QComboBox>(again, "source")->currentIndex(), ServersWindow::Recent);
    EXPECT_EQ(listAgain->header()->sortIndicatorSection(), ServerListModel::Ping);
    EXPECT_EQ(listAgain->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(child<QLineEdit>(again, "filter")->text(), "dm");
    for (const char* box : {"hide_empty", "hide_password", "only_buddies"})
        EXPECT_TRUE(child<QCheckBox>(again, box)->isChecked()) << box;
    EXPECT_FALSE(child<QCheckBox>(again, "hide_full")->isChecked());
    EXPECT_EQ(listAgain->header()->sectionSize(ServerListModel::Map), 133);
    // The list's share of the height (the state line's own height may differ by a line).
    const auto share = [](const QList<int>& parts) {
        return double(parts[0]) / (parts[0] + parts[1]);
    };
    EXPECT_NEAR(share(again.findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly)->sizes()),
                share(sizes), 0.01);
    EXPECT_LT(share(sizes), 0.62) << "not the window's own share of two thirds";
    // Where the least size fits the screen (the test's screen may be smaller than a desktop's).
    const QRect inner = free.marginsRemoved(ui::kUsualFrame);
    const bool fits = inner.width() >= kept.width() && inner.height() >= kept.height();
    EXPECT_EQ(again.geometry().size(), kept.size());
    if (fits) {
        EXPECT_EQ(again.geometry(), kept);
    }
    // A place kept partly off this screen (kept on a larger one) opens wholly inside it.
    again.hide();
    auto kept2 = core::launcherRegistry()->openKey(core::store::kLauncherKey + "\\Servers\\View");
    // Its title bar's middle 50 pixels inside the screen's right edge, the rest beyond it.
    kept2->writeStrings(
        {{"Geometry", std::to_string(free.right() - 50 - kept.width() / 2) + "," +
                          std::to_string(free.top() + 50) + "," + std::to_string(kept.width()) +
                          "," + std::to_string(kept.height())}});
    kept2.reset();
    windows_.reset();
    windows().start();
    trigger(mainWindow(), "Servers1");
    ServersWindow& inside = windows().serversWindow();
    const QRect placed = inside.geometry();
    if (fits)
        EXPECT_TRUE(inner.contains(placed)) << placed.x() << "," << placed.y();
    else
        EXPECT_EQ(placed.left(), inner.left()) << "as far inside as its width allows";
    EXPECT_GE(placed.top(), inner.top());
    inside.hide();

    // Hostile values: each ignored, the window opens as new.
    windows_.reset();
    core::launcherRegistry()
        ->openKey(core::store::kLauncherKey + "\\Servers\\View")
        ->writeStrings({{"Source", "9"},
                        {"SortColumn", "99"},
                        {"Filter", "quake2://10.0.0.1"},
                        {"HideEmpty", "maybe"},
                        {"ColumnWidths", "1,2"},
                        {"Splitter", "-5,3"},
                        {"Geometry", "-90000,-90000,700,500"}});
    windows().start();
    trigger(mainWindow(), "Servers1");
    ServersWindow& fresh = windows().serversWindow();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(child<QComboBox>(fresh, "source")->currentIndex(), ServersWindow::Internet);
    EXPECT_EQ(child<QLineEdit>(fresh, "filter")->text(), "");
    EXPECT_FALSE(child<QCheckBox>(fresh, "hide_empty")->isChecked());
    EXPECT_NE(fresh.geometry().topLeft(), QPoint(-90000, -90000));
    EXPECT_EQ(fresh.model().size(), 0) << "no link in the filter was asked";

    // A place on a screen with a size far beyond it (within the reader's bounds) crashed the
    // window as it opened: it is fitted to the screen.
    fresh.hide();
    windows_.reset();
    core::launcherRegistry()
        ->openKey(core::store::kLauncherKey + "\\Servers\\View")
        ->writeStrings({{"Geometry", "-49600,0,100000,100000"}});
    windows().start();
    trigger(mainWindow(), "Servers1");
    ServersWindow& huge = windows().serversWindow();
    QTest::qWait(500);
    const QSize most = huge.screen()->availableVirtualSize().expandedTo(huge.minimumSizeHint());
    EXPECT_LE(huge.width(), most.width());
    EXPECT_LE(huge.height(), most.height());
    EXPECT_TRUE(huge.screen()->availableGeometry().contains(
        QPoint(huge.geometry().center().x(), huge.geometry().top() + 8)))
        << "its title bar on the screen";
}

// Waiting for a slot on a full server: Join asks, the wait shows the server asked again, and
// the client starts once, only after a slot came free.
class SlotWaits : public ServersWindows {
  protected:
    static QByteArray reply(int players) {
        std::string lines;
        for (int i = 0; i < players; ++i)
            lines += "0 50 \"p" + std::to_string(i) + "\"\n";
        return statusReply("\\hostname\\Packed\\maxclients\\8", lines);
    }
    /** Joins the full server, answering Yes to waiting; the wait is then shown. */
    ServersWindow& waitOn(FakeServer& server) {
        master_ = std::make_unique<FakeMaster>(std::vector<ServerAddress>{server.address()});
        ServersWindow& window = open({master_->entry()});
        EXPECT_TRUE(waitForCell(window, server.address(), ServerListModel::Players, "8/8"));
        app_.setAnswerer([this](const QString& question) -> std::optional<QString> {
            questions_ << question;
            return QStringLiteral("yes");
        });
        choose(window, server.address());
        click(window, "join");
        return window;
    }
    QStringList questions_;
    std::unique_ptr<FakeMaster> master_;
};

TEST_F(SlotWaits, JoinsOnceASlotIsFreeAndNotBefore) {
    FakeServer server(reply(8));
    ServersWindow& window = waitOn(server);
    EXPECT_EQ(questions_, QStringList{"This server is full. Wait for a free slot?"});
    auto* bar = child<QWidget>(window, "slot_wait");
    auto* state = child<QLabel>(window, "slot_wait_state");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(state->text().startsWith("Waiting for a slot on Packed: 8/8, 0:0"))
        << state->text().toStdString();
    const int askedBefore = server.asked();
    QTest::qWait(SlotWait::kAskEveryMs + 1500);
    EXPECT_TRUE(game_->starts().empty()) << "no join while the server is full";
    EXPECT_GE(server.asked(), askedBefore + 1) << "asked again while waiting";
    EXPECT_LE(server.asked(), askedBefore + 2) << "no more than once in five seconds";

    server.setReply(reply(7));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !game_->starts().empty(); }, SlotWait::kAskEveryMs + 3000));
    EXPECT_EQ(game_->starts()[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+connect", server.address().text()}));
    EXPECT_FALSE(bar->isVisible());
    QTest::qWait(SlotWait::kAskEveryMs + 500);
    EXPECT_EQ(game_->starts().size(), 1u) << "joined once";
}

TEST_F(SlotWaits, CancelTimeOutAndSilenceEndTheWait) {
    FakeServer server(reply(8));
    ServersWindow& window = waitOn(server);
    auto* bar = child<QWidget>(window, "slot_wait");
    auto* line = child<QLabel>(window, "slot_wait_state");
    auto* minutes = child<QWidget>(window, "wait_minutes");
    const auto waiting = [&] { return window.slotWait().waiting(); };
    ASSERT_TRUE(bar->isVisible());
    click(window, "cancel_wait");
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(waiting());

    click(window, "join");
    ASSERT_TRUE(bar->isVisible() && minutes->isVisible());
    const_cast<SlotWait&>(window.slotWait()).setLimitMs(1500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting(); }, 4000));
    EXPECT_EQ(line->text(), "Gave up waiting for a slot on Packed after 1 min.");
    EXPECT_TRUE(bar->isVisible()) << "the line stays";
    EXPECT_FALSE(minutes->isVisible());
    click(window, "cancel_wait");
    EXPECT_FALSE(bar->isVisible()) << "closed";

    click(window, "join");
    ASSERT_TRUE(waiting());
    server.setReply({}); // the server stops answering
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting(); }, SlotWait::kAskEveryMs + 4000));
    EXPECT_EQ(line->text(), "Stopped waiting for a slot on Packed: no answer.");
    EXPECT_TRUE(game_->starts().empty());
}

TEST_F(SlotWaits, TheMinutesAreKeptAndASecondWaitAsksToReplaceTheFirst) {
    FakeServer server(reply(8));
    FakeServer other(reply(8));
    FakeMaster master({server.address(), other.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, server.address(), ServerListModel::Players, "8/8"));
    ASSERT_TRUE(waitForCell(window, other.address(), ServerListModel::Players, "8/8"));
    QStringList asked;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return question.contains("instead") ? QStringLiteral("no") : QStringLiteral("yes");
    });
    choose(window, server.address());
    click(window, "join");
    child<QSpinBox>(window, "wait_minutes")->setValue(25);
    EXPECT_EQ(servers::stored::slotWaitMinutes(*core::launcherRegistry()), 25);
    choose(window, other.address());
    click(window, "join");
    EXPECT_EQ(asked.last().toStdString(),
              "Tarnwick is waiting for a slot on Packed. Wait for this server instead?");
    EXPECT_TRUE(window.slotWait().waitsFor(server.address())) << "No keeps the first wait";
}

} // namespace
