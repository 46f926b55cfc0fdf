#include "launcher_test.h"

#include "launcher/browser/servers_windows.h"
#include "support/fake_servers.h"
#include "support/pack.h"
#include "support/skip.h"
#include "support/unwritable_folder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace testing_support;

namespace {

const std::string kDeathmatchFile = "set dmflags 32796\r\nset maxclients 8\r\nset fraglimit 0\r\n"
                                    "set timelimit 0\r\nmap q2dm1\r\nset name Player\r\n"
                                    "set crosshair                      1\r\n"
                                    "set hand                           0\r\n";

/**
 * A Quake 2 data folder without the original program. On POSIX (as Debian installs it) the
 * engines are the system's, on a PATH of the test's own, with a home of its own; on Windows they
 * lie beside the data, as their own downloads put them.
 */
class Engines : public LauncherTest {
  protected:
    Engines()
        : home_("HOME", (dir_ / "home").string()),
          path_("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin") {
        fs::create_directories(dir_ / "home");
        fs::create_directories(data_ / "baseq2");
        writeBytes(data_ / "baseq2" / "pak0.pak", makePack({"maps/q2dm1.bsp"}));
        fs::create_directories(dir_ / "bin");
#ifdef _WIN32
        yamagi_ = std::make_unique<FakeProgram>(data_, "yquake2.exe");
        dedicated_ = std::make_unique<FakeProgram>(data_, "q2proded.exe");
#else
        yamagi_ = std::make_unique<FakeProgram>(dir_ / "bin", "yquake2");
        dedicated_ = std::make_unique<FakeProgram>(dir_ / "bin", "q2proded");
#endif
    }
    /** How the picker and the store name an engine: on Windows by its name in the folder. */
    static std::string engineId(const FakeProgram& engine) {
#ifdef _WIN32
        return engine.path().filename().string();
#else
        return engine.path().string();
#endif
    }
    /** Where an engine reads the files for `game`: its home on POSIX, the folder on Windows. */
    fs::path configFolder(const char* home, const char* game) const {
#ifdef _WIN32
        static_cast<void>(home);
        return data_ / game;
#else
        return dir_ / "home" / home / game;
#endif
    }
    QComboBox* engineBox() {
        return child<QComboBox>(windows().quake2Picker(), "engine");
    }
    /** Chooses the data folder and the engine in the first start's Quake 2 picker. */
    void acceptWith(const FakeProgram& engine) {
        windows().start();
        auto& picker = windows().quake2Picker();
        ASSERT_TRUE(picker.isVisible());
        child<ui::DirectoryList>(picker, "dir_box")
            ->setDirectory(QString::fromStdString(data_.string()));
        const int index = engineBox()->findData(QString::fromStdString(engineId(engine)));
        ASSERT_GE(index, 0) << "the engine is not offered";
        engineBox()->setCurrentIndex(index);
        click(picker, "Accept");
        ASSERT_FALSE(picker.isVisible());
    }
    std::optional<std::string> storedEngine() {
        return core::store::readEngine(*core::launcherRegistry());
    }

    ScopedEnv home_;
    ScopedEnv path_;
    fs::path data_ = dir_ / "usr-share-games-quake2";
    std::unique_ptr<FakeProgram> yamagi_;
    std::unique_ptr<FakeProgram> dedicated_;
};

TEST_F(Engines, ADataFolderIsAcceptedWithTheEngineChosenAndShown) {
    acceptWith(*yamagi_);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), data_.string());
    EXPECT_EQ(storedEngine(), engineId(*yamagi_));
    windows().returnToMain();
    EXPECT_EQ(child<QLabel>(mainWindow(), "engine_label")->text().toStdString(),
              "Run starts: Yamagi Quake II: " + engineId(*yamagi_));
}

TEST_F(Engines, YamagiGetsTheFileInItsHomeAndTheDataFolderOnItsCommandLine) {
    acceptWith(*yamagi_);
    openSetup("Deathmatch");
    auto& dm = windows().deathmatchSetup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dm.mapsRead(); }));
    EXPECT_TRUE(child<QLabel>(dm, "map_warning")->isHidden()) << "q2dm1 is in the data's pack";
    click(dm, "Runn_but");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(readBytes(configFolder(".yq2", "baseq2") / "tarnwick.cfg"), kDeathmatchFile);
    const auto starts = yamagi_->waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(sameFolder(starts[0].workingDirectory, data_));
#ifdef _WIN32 // beside the data, started as the original program is
    EXPECT_EQ(starts[0].args,
              (std::vector<std::string>{"+deathmatch", "1", "+exec", "tarnwick.cfg"}));
#else
    EXPECT_FALSE(fs::exists(data_ / "baseq2" / "tarnwick.cfg")) << "the data folder is untouched";
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"-datadir", data_.string(), "+deathmatch",
                                                        "1", "+exec", "tarnwick.cfg"}));
#endif
}

TEST_F(Engines, MapsInTheEnginesHomeCount) {
    SKIP_ON_WINDOWS("an engine beside the data keeps its files in the game folder, not a home");
    writeBytes(data_ / "baseq2" / "pak0.pak", makePack({"maps/q2dm2.bsp"})); // no q2dm1 here
    fs::create_directories(dir_ / "home" / ".yq2" / "baseq2" / "maps");
    writeBytes(dir_ / "home" / ".yq2" / "baseq2" / "maps" / "q2dm1.bsp", "");
    acceptWith(*yamagi_);
    openSetup("Deathmatch");
    auto& dm = windows().deathmatchSetup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dm.mapsRead(); }));
    EXPECT_TRUE(child<QLabel>(dm, "map_warning")->isHidden()) << "q2dm1 is in the engine's home";
}

// The Servers window marks a row by the maps the joining engine reads: its home's baseq2 and
// game folders with the data's; a game the installation has no folder for falls back to
// baseq2's maps, as the engine does.
TEST_F(Engines, TheServersWindowMarksRowsByTheFoldersTheEngineReads) {
    SKIP_ON_WINDOWS("an engine beside the data keeps its files in the game folder, not a home");
    writeBytes(data_ / "baseq2" / "pak0.pak", makePack({"maps/q2dm2.bsp"}));
    fs::create_directories(dir_ / "home" / ".yq2" / "baseq2" / "maps");
    writeBytes(dir_ / "home" / ".yq2" / "baseq2" / "maps" / "q2dm1.bsp", "");
    fs::create_directories(dir_ / "home" / ".yq2" / "ctf" / "maps");
    writeBytes(dir_ / "home" / ".yq2" / "ctf" / "maps" / "homectf.bsp", "");
    acceptWith(*yamagi_);
    const struct {
        std::string settings, mark;
    } cases[] = {
        {"\\mapname\\q2dm1", ""},                      // in the home's baseq2
        {"\\mapname\\q2dm2\\gamedir\\nosuchgame", ""}, // baseq2's, fallen back to
        {"\\mapname\\homectf\\gamedir\\ctf", ""},      // the home's ctf folder
        {"\\mapname\\q2ctf9\\gamedir\\ctf", "map not installed"},
        {"\\mapname\\q2dm9", "map not installed"},
    };
    std::vector<std::unique_ptr<FakeServer>> servers;
    std::vector<core::servers::ServerAddress> addresses;
    for (const auto& c : cases) {
        servers.push_back(
            std::make_unique<FakeServer>(statusReply("\\hostname\\X\\maxclients\\8" + c.settings)));
        addresses.push_back(servers.back()->address());
    }
    ASSERT_TRUE(core::servers::stored::saveFavourites(*core::launcherRegistry(), addresses));
    trigger(mainWindow(), "Servers1");
    ServersWindow& window = windows().serversWindow();
    auto* source = child<QComboBox>(window, "source");
    source->setCurrentIndex(ServersWindow::Favourites);
    emit source->activated(ServersWindow::Favourites);
    const auto mark = [&](const core::servers::ServerAddress& server) {
        return mapMark(window, server);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mark(addresses.back()).isEmpty(); }, 5000));
    QTest::qWait(300); // the ctf folder's own maps
    for (std::size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(mark(addresses[i]).toStdString(), cases[i].mark) << cases[i].settings;
}

// A dedicated server has no player: the Player Setup is hidden while one is chosen, and
// its values still go where they always went.
TEST_F(Engines, ThePlayerSetupIsShownForAGameEngineOnly) {
    fs::create_directories(data_ / "eraser");
    writeBytes(data_ / "eraser" / "bots.cfg", "");
    storeDirectory(core::store::kEraserKey, data_ / "eraser");
    acceptWith(*yamagi_);
    for (const auto& [program, shown] :
         {std::pair{yamagi_.get(), true}, {dedicated_.get(), false}, {yamagi_.get(), true}}) {
        auto& picker = windows().quake2Picker(); // as the main window's folder button opens it
        picker.showForm();
        engineBox()->setCurrentIndex(
            engineBox()->findData(QString::fromStdString(engineId(*program))));
        click(picker, "Accept");
        ASSERT_EQ(storedEngine(), engineId(*program));
        windows().returnToMain();
        const std::pair<const char*, QWidget*> setups[] = {
            {"Deathmatch", &windows().deathmatchSetup()},
            {"Deathmatch with Eraser bots", &windows().eraserSetup()}};
        for (const auto& [gameType, setup] : setups) {
            openSetup(gameType);
            EXPECT_EQ(!child<QWidget>(*setup, "GroupBox3")->isHidden(), shown)
                << gameType << " with " << program->path().string();
            setup->close();
        }
    }
}

TEST_F(Engines, ADedicatedServerRunsTheCtcServerButCannotJoin) {
    const fs::path ctc = data_ / "ctc";
    fs::create_directories(ctc);
    writeBytes(ctc / "ctc.ini", "");
    storeDirectory(core::store::kCtcKey, ctc);
    acceptWith(*dedicated_);
    windows().returnToMain();
    openSetup("Catch the Chicken");
    auto& setup = windows().ctcSetup();
    click(setup, "Run_CTC");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_TRUE(fs::exists(configFolder(".q2pro", "ctc") / "server.cfg"));
    EXPECT_TRUE(fs::exists(ctc / "ctc.ini")) << "the modification's own files stay in its folder";
    ASSERT_EQ(dedicated_->waitForStarts().size(), 1u);
#ifdef _WIN32
    EXPECT_EQ(dedicated_->starts()[0].args,
              (std::vector<std::string>{"+set", "game", "ctc", "+exec", "server.cfg"}));
#else
    EXPECT_FALSE(fs::exists(ctc / "server.cfg"));
    EXPECT_EQ(dedicated_->starts()[0].args,
              (std::vector<std::string>{"+set", "basedir", data_.string(), "+set", "game", "ctc",
                                        "+exec", "server.cfg"}));
#endif
    click(setup, "join_CTC");
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains("is a dedicated server and cannot join a game"))
        << errors_[0].toStdString();
    EXPECT_EQ(dedicated_->starts().size(), 1u) << "nothing more was started";
}

#ifndef _WIN32 // engines with a home are the system's
/** Every file below `folder` with its bytes, to see that nothing there changed. */
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = readBytes(entry.path());
    return files;
}

// The mods beside Debian's data folder belong to root: what Tarnwick writes for them goes to
// the engine's home game folder, which the engine reads first, and what it reads comes from
// there when it is there. The modification folders stay as they were.
TEST_F(Engines, ModificationFilesOfADataFolderAreWrittenToTheEnginesHome) {
    const fs::path eraser = data_ / "eraser", ctc = data_ / "ctc";
    fs::create_directories(eraser);
    fs::create_directories(ctc);
    writeBytes(eraser / "bots.cfg", "the packaged bots\r\n");
    writeBytes(eraser / "bots_600.cfg", "six hundred\r\n");
    writeBytes(eraser / "maps.txt", "q2dm1\r\n");
    writeBytes(ctc / "ctc.ini", "packaged rules\r\n");
    writeBytes(ctc / "maplist.ini", "ctc1\r\n");
    storeDirectory(core::store::kEraserKey, eraser);
    storeDirectory(core::store::kCtcKey, ctc);
    const auto before = contents(data_);
    acceptWith(*yamagi_);
    windows().returnToMain();

    const fs::path home = configFolder(".yq2", "eraser");
    openSetup("Deathmatch with Eraser bots");
    auto& setup = windows().eraserSetup();
    EXPECT_EQ(readBytes(home / "bots.twk"), "the packaged bots\r\n") << "the backup, made once";
    EXPECT_EQ(child<ui::Memo>(setup, "maps")->text(), "q2dm1\r\n") << "read from the folder";
    EXPECT_FALSE(child<QPushButton>(setup, "bots600")->isHidden());
    click(setup, "bots600");
    EXPECT_EQ(readBytes(home / "bots.cfg"), "six hundred\r\n");
    click(setup, "Reset_bots");
    EXPECT_EQ(readBytes(home / "bots.cfg"), "the packaged bots\r\n");
    child<ui::Memo>(setup, "maps")->setPlainText("q2dm3\nq2dm4");
    click(setup, "Run_but");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(readBytes(home / "maps.txt"), "q2dm3\r\nq2dm4");
    EXPECT_TRUE(fs::exists(home / "tarnwick.cfg"));
    // The home's files are read first from now on.
    writeBytes(home / "bots.twk", "my own bots\r\n");
    setup.close();
    openSetup("Deathmatch with Eraser bots");
    EXPECT_EQ(child<ui::Memo>(setup, "bots")->text(), "my own bots\r\n");
    EXPECT_EQ(child<ui::Memo>(setup, "maps")->text(), "q2dm3\r\nq2dm4");
    setup.close();

    openSetup("Catch the Chicken");
    auto& ctcSetup = windows().ctcSetup();
    EXPECT_EQ(child<ui::Memo>(ctcSetup, "maps")->text(), "ctc1\r\n");
    click(ctcSetup, "Run_CTC");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    for (const char* file : {"server.cfg", "ctc.ini", "maplist.ini"})
        EXPECT_TRUE(fs::exists(configFolder(".yq2", "ctc") / file)) << file;
    EXPECT_EQ(readBytes(configFolder(".yq2", "ctc") / "maplist.ini"), "ctc1\r\n");
    EXPECT_EQ(contents(data_), before) << "the data folder and the mods beside it are untouched";
    EXPECT_EQ(yamagi_->waitForStarts(2).size(), 2u);
}
#endif

// The main window names what Run starts as soon as the picker's Accept has stored it: after
// the first start's Accept, and after another engine was chosen.
TEST_F(Engines, TheMainWindowNamesTheEngineRunStartsAfterEveryAccept) {
    acceptWith(*yamagi_);
    auto* label = child<QLabel>(mainWindow(), "engine_label");
    EXPECT_EQ(label->toolTip().toStdString(), "Run starts: Yamagi Quake II: " + engineId(*yamagi_));
    click(mainWindow(), "Browse_button");
    auto& picker = windows().quake2Picker();
    ASSERT_TRUE(picker.isVisible());
    engineBox()->setCurrentIndex(
        engineBox()->findData(QString::fromStdString(engineId(*dedicated_))));
    click(picker, "Accept");
    EXPECT_EQ(label->toolTip().toStdString(),
              "Run starts: Q2PRO dedicated server: " + engineId(*dedicated_));
}

#ifndef _WIN32 // folder rights
// A modification folder that the folder's own program would need written, and that cannot be,
// is named at Accept; an engine with a home writes there instead, so nothing is said for it.
TEST_F(Engines, AnUnwritableModificationFolderIsNamedAtAcceptWhenRunWouldWriteThere) {
    const fs::path q2 = makeQuake2Folder();
    const fs::path eraser = makeFolder("quake2/eraser", "bots.cfg");
    storeDirectory(core::store::kQuake2Key, q2);
    UnwritableFolder unwritable(eraser);
    if (!unwritable.works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    windows().start();
    accept(windows().eraserPicker(), eraser);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0].toStdString(),
              "Tarnwick cannot write to " + eraser.string() +
                  ", where Run writes this modification's files for the Quake 2 folder's own "
                  "program. Choose a copy of the modification in a folder you may write to, or "
                  "an engine with a home folder in the Quake 2 picker.");
    EXPECT_EQ(storedDirectory(core::store::kEraserKey), eraser.string()) << "stored all the same";

    messages_.clear();
    ASSERT_TRUE(core::store::writeEngine(*core::launcherRegistry(), engineId(*yamagi_)));
    accept(windows().eraserPicker(), eraser);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}
#endif

#ifndef _WIN32
// On a first start the picker offers a game engine before a dedicated server listed above it,
// as Debian's server is at a fixed place that comes before the engines on PATH.
TEST_F(Engines, AFirstStartPicksAGameEngineOverADedicatedServer) {
    fs::remove(yamagi_->path());
    fs::create_directories(dir_ / "lib" / "yamagi-quake2");
    const FakeProgram yamagiServer(dir_ / "lib" / "yamagi-quake2", "q2ded");
    core::system_places::replace(core::system_places::Places{{yamagiServer.path()}, {}});
    const FakeProgram q2pro(dir_ / "bin", "q2pro");
    windows().start();
    auto& picker = windows().quake2Picker();
    ASSERT_TRUE(picker.isVisible());
    child<ui::DirectoryList>(picker, "dir_box")
        ->setDirectory(QString::fromStdString(data_.string()));
    ASSERT_GE(engineBox()->findData(QString::fromStdString(engineId(yamagiServer))), 0);
    EXPECT_EQ(engineBox()->currentData().toString().toStdString(), engineId(q2pro));
    EXPECT_GT(engineBox()->currentIndex(), 0) << "Yamagi's dedicated server is listed first";
}
#endif

TEST_F(Engines, TheFolderProgramStaysFirstAndStoresNoEngine) {
    const fs::path q2 = makeQuake2Folder();
#ifdef _WIN32
    const FakeProgram other(q2, "yquake2.exe"); // the other engine there
#endif
    windows().start();
    child<ui::DirectoryList>(windows().quake2Picker(), "dir_box")
        ->setDirectory(QString::fromStdString(q2.string()));
    ASSERT_GE(engineBox()->count(), 2);
    EXPECT_EQ(engineBox()->currentIndex(), 0);
    EXPECT_EQ(engineBox()->itemData(0).toString(), "");
    click(windows().quake2Picker(), "Accept");
    EXPECT_FALSE(launcherStore().valueExists(core::store::kQuake2Key, "Engine"))
        << "a store that never chose an engine reads as before";
}

TEST_F(Engines, AFolderOfThe2023ReleaseAloneIsRefusedWithTheReason) {
    const fs::path steam = dir_ / "Quake 2";
    fs::create_directories(steam / "rerelease" / "baseq2");
    writeBytes(steam / "rerelease" / "baseq2" / "pak0.pak", "PACK");
    windows().start();
    auto& picker = windows().quake2Picker();
    child<ui::DirectoryList>(picker, "dir_box")
        ->setDirectory(QString::fromStdString(steam.string()));
    click(picker, "Accept");
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("This folder holds only the 2023 release of Quake II"));
    EXPECT_TRUE(picker.isVisible()) << "the picker stays for another choice";
    EXPECT_FALSE(app_.endRequested());
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), "");
}

} // namespace
