#include "launcher/launcher_test.h"

#include "core/launch/run_plan.h"
#include "core/settings/presets.h"

#include <QComboBox>
#include <QElapsedTimer>

#include <functional>

using namespace testing_support;
namespace plan = core::run_plan;

namespace {

/** A setup window and how a test changes its controls. */
struct PresetWindow {
    const char* name;
    QString gameType;
    std::function<SetupForm&(LauncherWindows&)> window;
    const char* run;
};

class Presets : public LauncherTest, public testing::WithParamInterface<PresetWindow> {
  protected:
    SetupForm& open() {
        if (!windows_) {
            const fs::path q2 = fs::exists(dir_ / "quake2") ? dir_ / "quake2" : makeQuake2Folder();
            storeDirectory(core::store::kQuake2Key, q2);
            storeDirectory(core::store::kEraserKey, makeFolder("quake2/eraser", "bots.cfg"));
            storeDirectory(core::store::kCtcKey, makeFolder("quake2/ctc", "ctc.ini"));
        }
        windows().start();
        openSetup(GetParam().gameType);
        return GetParam().window(windows());
    }
    /** Ends the launcher and starts a new one on the same store, as a new start of Tarnwick. */
    SetupForm& restart() {
        windows_.reset();
        return open();
    }
    QComboBox* presets(SetupForm& setup) { return child<QComboBox>(setup, "preset"); }
    void choose(SetupForm& setup, const QString& entry) {
        const int index = presets(setup)->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        presets(setup)->setCurrentIndex(index);
        emit presets(setup)->activated(index);
    }
    /** Changes a control of every kind the window has. */
    static void change(SetupForm& setup) {
        child<ui::NumberBox>(setup, "MAX_CLIENTS")->setText("31");
        auto* box = setup.findChild<ui::CheckBox*>();
        box->setCheckState(box->isOn() ? Qt::Unchecked : Qt::Checked);
        if (auto* hand = setup.findChild<ui::DropDown*>(QStringLiteral("Hand"))) hand->pick(1);
        if (auto* name = setup.findChild<QLineEdit*>(QStringLiteral("Name")))
            name->setText("Ranger");
        if (auto* maps = setup.findChild<ui::Memo*>(QStringLiteral("maps")))
            maps->setText("q2dm7\r\nq2dm8");
        if (auto* bots = setup.findChild<ui::TrackBar*>(QStringLiteral("botnum_bar")))
            bots->setValue(9);
        if (auto* glow = setup.findChild<ui::RadioGroup*>(QStringLiteral("Glow_color")))
            glow->setItemIndex(0);
    }
    static std::vector<std::string> bytes(const plan::RunPlan& run) {
        std::vector<std::string> all;
        for (const auto& file : run.files)
            all.push_back(file.bytes);
        return all;
    }
};

// Save, a new start, the preset: Run writes byte for byte what it wrote before. Defaults gives
// today's bytes, and a new start opens on Defaults.
TEST_P(Presets, ASavedPresetGivesTheSameRunAfterANewStart) {
    SetupForm& first = open();
    EXPECT_EQ(presets(first)->currentText(), "Defaults");
    const auto today = bytes(first.runPlan());
    change(first);
    app_.setAnswerer([](const QString&) { return QStringLiteral("Friday LAN"); });
    click(first, "save_preset");
    EXPECT_EQ(presets(first)->currentText(), "Friday LAN");
    const auto changed = bytes(first.runPlan());
    ASSERT_NE(changed, today);
    click(first, GetParam().run);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();

    SetupForm& second = restart();
    EXPECT_EQ(presets(second)->currentText(), "Defaults");
    // The executed file as today; a map cycle file that Run wrote is loaded, as it always was.
    EXPECT_EQ(bytes(second.runPlan()).front(), today.front()) << "a new start opens as today";
    EXPECT_NE(presets(second)->findText("Last run"), -1);
    choose(second, "Friday LAN");
    EXPECT_EQ(bytes(second.runPlan()), changed);
    const plan::RunPlan chosen = second.runPlan();
    click(second, GetParam().run);
    for (const auto& file : chosen.files)
        EXPECT_EQ(readBytes(file.path), file.bytes) << file.path;
    choose(second, "Defaults");
    EXPECT_EQ(bytes(second.runPlan()).front(), today.front());
    choose(second, "Last run");
    EXPECT_EQ(bytes(second.runPlan()), changed);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

// Save asks before it replaces a preset, refuses a name it cannot keep, and Delete asks.
TEST_P(Presets, SavingAndDeletingAsk) {
    SetupForm& setup = open();
    const QString initialClients = child<ui::NumberBox>(setup, "MAX_CLIENTS")->text();
    QStringList asked;
    QString answer = QStringLiteral("Mine");
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return question.contains("Name of the preset") ? answer : QStringLiteral("no");
    });
    click(setup, "save_preset");
    change(setup);
    click(setup, "save_preset");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2], "A preset named \"Mine\" exists. Replace it?");
    choose(setup, "Mine");
    EXPECT_EQ(child<ui::NumberBox>(setup, "MAX_CLIENTS")->text(), initialClients)
        << "not replaced on No";
    answer = QStringLiteral("Defaults");
    click(setup, "save_preset");
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains("is the name of an entry of its own"))
        << errors_[0].toStdString();
    click(setup, "delete_preset");
    EXPECT_EQ(asked.last(), "Delete the preset \"Mine\"?");
    EXPECT_NE(presets(setup)->findText("Mine"), -1) << "kept on No";
    app_.setAnswerer([](const QString&) { return QStringLiteral("yes"); });
    click(setup, "delete_preset");
    EXPECT_EQ(presets(setup)->findText("Mine"), -1);
    EXPECT_EQ(presets(setup)->currentText(), "Defaults");
}

const PresetWindow kWindows[] = {
    {"Deathmatch", "Deathmatch",
     [](LauncherWindows& w) -> SetupForm& { return w.deathmatchSetup(); }, "Runn_but"},
    {"Eraser", "Deathmatch with Eraser bots",
     [](LauncherWindows& w) -> SetupForm& { return w.eraserSetup(); }, "Run_but"},
    {"Ctc", "Catch the Chicken", [](LauncherWindows& w) -> SetupForm& { return w.ctcSetup(); },
     "Run_CTC"},
};
// The player's extra arguments follow all of Run's own, are kept in a preset, change nothing
// while empty, and a dedicated server asked for there is one Tarnwick watches.
TEST_P(Presets, ExtraArgumentsFollowRunsOwnAndAreKept) {
    SetupForm& first = open();
    const plan::RunPlan today = first.runPlan();
    auto* extra = child<QLineEdit>(first, "extra_arguments");
    EXPECT_TRUE(extra->text().isEmpty());
    extra->setText("  +set cl_maxfps 125 \"+set name\" x ");
    plan::RunPlan changed = first.runPlan();
    EXPECT_EQ(changed.start.arguments,
              today.start.arguments + " +set cl_maxfps 125 \"+set name\" x");
    EXPECT_EQ(changed.files, today.files) << "only the command line";
    const auto args = plan::arguments(changed.start);
    ASSERT_GE(args.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(args.end() - 5, args.end()),
              (std::vector<std::string>{"+set", "cl_maxfps", "125", "+set name", "x"}));
    app_.setAnswerer([](const QString&) { return QStringLiteral("Fast"); });
    click(first, "save_preset");
    SetupForm& again = restart();
    EXPECT_EQ(again.runPlan(), today) << "a new start opens on Defaults";
    choose(again, "Fast");
    EXPECT_EQ(again.runPlan().start, changed.start);

    child<QLineEdit>(again, "extra_arguments")->setText("+set dedicated 1");
    EXPECT_TRUE(again.runPlan().dedicated);
    EXPECT_FALSE(today.dedicated);
}

INSTANTIATE_TEST_SUITE_P(Windows, Presets, testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

class HostilePresets : public LauncherTest {
  protected:
    /** `count` named presets of the Deathmatch window, planted at once. */
    void plant(int count) {
#ifdef _WIN32
        for (int i = 0; i < count; ++i)
            core::launcherRegistry()->openKey(core::store::kLauncherKey + "\\Presets\\DM\\p" +
                                              std::to_string(100000 + i));
#else
        std::string text = readBytes(registryFile());
        for (int i = 0; i < count; ++i)
            text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Presets\\DM\\p" +
                    std::to_string(100000 + i) + "]\r\n\"TIME_LIMIT\"=\"1\"\r\n\r\n";
        writeBytes(registryFile(), text);
#endif
    }
};

// A hostile store: a word in a number box, an item the list lacks, a value of another kind, a
// megabyte of text, and ten thousand presets. The rest of the preset is applied, one box names
// what was not, and the window still opens at once.
TEST_F(HostilePresets, AreAppliedAsFarAsTheyGoWithOneBox) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    {
        auto store = core::launcherRegistry();
        core::presets::save(*store, "DM", "odd",
                            {{"FRAG_LIMIT", "twenty"},
                             {"TIME_LIMIT", "9"},
                             {"Hand", "picked:Middle"},
                             {"Name", std::string(1 << 20, 'n')},
                             {"DF_NO_ITEMS", "1"}});
        store->openKey(core::store::kLauncherKey + "\\Presets\\DM\\odd")
            ->writeNumber("DF_NO_ITEMS", 1);
    }
#ifdef _WIN32
    plant(300); // the registry's keys one by one
#else
    plant(10000);
#endif
    QElapsedTimer opening;
    opening.start();
    windows().start();
    openSetup("Deathmatch");
    EXPECT_LT(opening.elapsed(), 3000);
    auto& dm = windows().deathmatchSetup();
    auto* list = child<QComboBox>(dm, "preset");
    EXPECT_EQ(list->count(), 1 + static_cast<int>(core::presets::kMostPresets));
    const int odd = list->findText("odd");
    ASSERT_GE(odd, 0);
    list->setCurrentIndex(odd);
    emit list->activated(odd);
    ASSERT_EQ(messages_.size(), 1) << messages_.join('|').toStdString();
    for (const char* control : {"FRAG_LIMIT", "Hand", "Name", "DF_NO_ITEMS"})
        EXPECT_TRUE(messages_[0].contains(control)) << control;
    EXPECT_EQ(child<ui::NumberBox>(dm, "TIME_LIMIT")->text(), "9") << "the rest is applied";
    EXPECT_EQ(child<ui::NumberBox>(dm, "FRAG_LIMIT")->text(), "0");
    EXPECT_EQ(child<QLineEdit>(dm, "Name")->text(), "Player");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

} // namespace
