#pragma once

#include "About.h"
#include "GameTypes.h"
#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "MainWindow.h"
#include "pickers/CTC_DirPath.h"
#include "pickers/Eraser_DirPath.h"
#include "pickers/Q2_DirPath.h"
#include "setups/CTC1.h"
#include "setups/DM.h"
#include "setups/Eraser.h"
#include "watch/FavouritesWatch.h"

#include "support/fake_program.h"
#include "support/memory_keyring.h"
#include "support/window_test.h"
#include "ui/controls.h"
#include "ui/directory_list.h"

#include <QLineEdit>

namespace testing_support {

/** The whole launcher in-process, with a fake Quake 2 folder at hand. */
class LauncherTest : public WindowTest {
  protected:
    LauncherTest() : WindowTest(QStringLiteral("Tarnwick Ver 1.0")) {}

#ifdef _WIN32
    static constexpr const char* kGameProgram = "quake2.exe";
#else
    static constexpr const char* kGameProgram = "quake2";
#endif

    /**
     * A Quake 2 folder holding baseq2 and a fake game that records how it was started. `name`
     * may hold "/", which stands for the platform's separator.
     */
    fs::path makeQuake2Folder(const std::string& name = "quake2") {
        const fs::path folder = (dir_ / name).make_preferred();
        fs::create_directories(folder / "baseq2");
        game_ = std::make_unique<FakeProgram>(folder, kGameProgram);
        return folder;
    }
    fs::path makeFolder(const std::string& name, const std::string& marker = {}) {
        const fs::path folder = (dir_ / name).make_preferred();
        fs::create_directories(folder);
        if (!marker.empty()) writeBytes(folder / marker, "marker\r\n");
        return folder;
    }

    /** The launcher, searching for installations only where a test says (nowhere at first). */
    LauncherWindows& windows() {
        if (!windows_) {
            windows_ = std::make_unique<LauncherWindows>(store(core::launcherRegistry()));
            windows_->setInstallationSearch(
                [] { return std::vector<core::installations::Found>{}; });
            // Never the desktop's keyring: what a test keeps stays in the test.
            windows_->settings().setKeyring(std::make_unique<MemoryKeyring>(keyring_));
            // The watch asks only when a test ticks it: no request of its own in the others.
            windows_->watch().setTicking(false);
        }
        return *windows_;
    }
    TQuake2_form& mainWindow() {
        return windows().mainWindow();
    }

    ui::RadioGroup* gameTypeList() {
        return child<ui::RadioGroup>(mainWindow(), "Game_type");
    }
    QStringList gameTypes() {
        QStringList items;
        for (int i = 0; i < gameTypeList()->count(); ++i)
            items << gameTypeList()->itemText(i);
        return items;
    }
    /** Chooses a game type in the main window and presses Next. */
    void openSetup(const QString& gameType) {
        const int index = gameTypes().indexOf(gameType);
        ASSERT_GE(index, 0) << gameType.toStdString();
        gameTypeList()->button(index)->click();
        click(mainWindow(), "Next_but");
    }
    /** Moves a picker's folder list and presses Accept. */
    static void accept(QWidget& picker, const fs::path& folder) {
        child<ui::DirectoryList>(picker, "dir_box")
            ->setDirectory(QString::fromStdString(folder.string()));
        click(picker, "Accept");
    }

    std::unique_ptr<FakeProgram> game_;
    std::map<std::string, std::string> keyring_; ///< what the windows kept in "the keyring"
    std::unique_ptr<LauncherWindows> windows_;
};

} // namespace testing_support
