// The Player dialog: what it keeps, what it refuses, the skins it offers, and the profile in
// the file of every join from the Servers window.
#include "launcher/browser/servers_windows.h"

#include "joining/PlayerProfileDialog.h"

#include "core/servers/player_profile.h"
#include "support/fake_servers.h"
#include "support/pack.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <functional>

using namespace testing_support;
namespace servers = core::servers;

namespace {

// The dialog is modal, so a test queues its answers with answerDialog before the click or menu
// entry that opens it. Once that call returns the dialog is done, and kept and joinFile read the
// two results: the stored profile and the file the game executes.
class PlayerProfiles : public ServersWindows {
  protected:
    /** Answers the Player dialog once it opens: `fill` works its controls, then it is done. */
    static void answerDialog(std::function<void(PlayerProfileDialog&)> fill) {
        // The zero timer fires in the event loop that runs while the dialog is open, so
        // answerDialog must come before the opening call. `fill` is moved into the lambda because
        // answerDialog returns long before it runs.
        QTimer::singleShot(0, [fill = std::move(fill)] {
            auto* dialog = qobject_cast<PlayerProfileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "the Player dialog is not open";
            // The skins may be listed after the dialog appears; choosing one earlier could find
            // nothing in the box. This is an EXPECT, so after a timeout `fill` still runs and can
            // end the dialog.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->skinsListed(); }));
            fill(*dialog);
        });
    }
    static void chooseSkin(PlayerProfileDialog& dialog, const QString& skin) {
        auto* box = child<QComboBox>(dialog, "player_skin");
        // Looks the skin up by the item's data, not its shown text; -1 means it is not offered.
        // The ASSERT leaves only this helper, and the caller goes on.
        const int index = box->findData(skin);
        ASSERT_GE(index, 0) << skin.toStdString();
        box->setCurrentIndex(index);
    }
    // Read back from the registry, not from the dialog, so it shows what was really saved.
    servers::PlayerProfile kept() { return servers::storedProfile(*core::launcherRegistry()); }
    std::string joinFile() { return readBytes(q2_ / "baseq2" / "tarnwick_join.cfg"); }
};

// Typed in the dialog, kept, and set by Join and Spectate in their executed file, before the
// password; none of it is on the command line. Fields left as the game's own set nothing.
TEST_F(PlayerProfiles, TheProfileReachesEveryJoinsFileAndNeverItsCommandLine) {
    // The skin's file holds only the word "skin" and is no picture, yet female/athena is offered:
    // its name in the pack is enough. The icon is a real 2 by 2 PCX.
    writeBytes(q2_ / "baseq2" / "pak0.pak",
               makePackOf({{"players/female/athena.pcx", "skin"},
                           {"players/female/athena_i.pcx", makePcx(2, 2, {1, 2, 3, 4})}}));
    FakeServer plain(statusReply("\\hostname\\Plain\\maxclients\\8"));
    // needpass 2 asks a password of spectators, not of players, so Spectate on this server has to
    // ask for one.
    FakeServer watched(
        statusReply("\\hostname\\Watched\\maxclients\\8\\maxspectators\\4\\needpass\\2"));
    FakeMaster master({plain.address(), watched.address()});
    ServersWindow& window = open({master.entry()});
    ASSERT_TRUE(waitForCell(window, plain.address(), ServerListModel::Name, "Plain"));
    ASSERT_TRUE(waitForCell(window, watched.address(), ServerListModel::Name, "Watched"));

    answerDialog([](PlayerProfileDialog& dialog) {
        child<QLineEdit>(dialog, "player_name")->setText("Joiner");
        chooseSkin(dialog, "female/athena");
        child<QComboBox>(dialog, "player_hand")->setCurrentText("Left");
        child<QSpinBox>(dialog, "player_rate")->setValue(25000);
        dialog.accept();
    });
    click(window, "player_profile");
    // The hand chosen as "Left" is kept as the number 1, the same number the join file sets.
    EXPECT_EQ(kept(), (servers::PlayerProfile{"Joiner", "female/athena", 1, 25000}));

    // The file is compared whole, so the order of the lines, the quotes around text but not
    // numbers, and the CRLF ends all count.
    const std::string profileLines = "set name \"Joiner\"\r\nset skin \"female/athena\"\r\n"
                                     "set hand 1\r\nset rate 25000\r\n";
    choose(window, plain.address());
    click(window, "join");
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u);
    // The command line only names the file, and +exec stands before +connect, so the profile is
    // set before the game connects.
    EXPECT_EQ(game_->starts()[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+exec", "tarnwick_join.cfg",
                                        "+connect", plain.address().text()}));
    EXPECT_EQ(joinFile(), profileLines);

    // Answers the password question; it must be in place before Spectate is clicked.
    app_.setAnswerer([](const QString&) { return QStringLiteral("watch me"); });
    choose(window, watched.address());
    click(window, "spectate");
    ASSERT_EQ(game_->waitForStarts(2).size(), 2u);
    // The 1 given here is replaced by the password when the file, executed after it, sets
    // spectator again. The password therefore stays off the command line too.
    EXPECT_EQ(
        game_->starts()[1].args,
        (std::vector<std::string>{"+set", "port", "0", "+set", "spectator", "1", "+exec",
                                  "tarnwick_join.cfg", "+connect", watched.address().text()}));
    EXPECT_EQ(joinFile(), profileLines + "set spectator \"watch me\"\r\n");

    // From the main window's menu: the name and hand back to the game's own.
    answerDialog([](PlayerProfileDialog& dialog) {
        EXPECT_EQ(child<QLineEdit>(dialog, "player_name")->text(), "Joiner");
        child<QLineEdit>(dialog, "player_name")->clear();
        child<QComboBox>(dialog, "player_hand")->setCurrentIndex(0);
        auto* rate = child<QSpinBox>(dialog, "player_rate");
        // The spin box's least value stands for no rate at all: it shows as words instead of a
        // number, and is kept as an empty field.
        rate->setValue(rate->minimum());
        EXPECT_EQ(rate->text(), "The game's own");
        dialog.accept();
    });
    trigger(mainWindow(), "Player1");
    // {} is how a hand or rate left to the game is kept, and the next join's file has no line for
    // it. The skin was not touched, so it stays.
    EXPECT_EQ(kept(), (servers::PlayerProfile{"", "female/athena", {}, {}}));
    choose(window, plain.address());
    click(window, "join");
    ASSERT_EQ(game_->waitForStarts(3).size(), 3u);
    // The file is written anew for each join: the earlier name, hand, rate and spectator password
    // are gone from it.
    EXPECT_EQ(joinFile(), "set skin \"female/athena\"\r\n");
    // Goes through all three starts, the Spectate one included, and looks for parts of arguments,
    // so a name inside a longer argument is found as well.
    for (const auto& start : game_->starts())
        for (const std::string& arg : start.args)
            EXPECT_TRUE(arg.find("Joiner") == std::string::npos &&
                        arg.find("athena") == std::string::npos)
                << arg;
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

// A name the game cannot take is refused in the box, with why; Cancel keeps nothing.
TEST_F(PlayerProfiles, AHostileNameIsRefusedInTheBoxAndNothingIsKept) {
    windows().start();
    QStringList problems;
    answerDialog([&problems](PlayerProfileDialog& dialog) {
        auto* name = child<QLineEdit>(dialog, "player_name");
        auto* problem = child<QLabel>(dialog, "profile_problem");
        for (const QString& hostile :
             {QStringLiteral("x\";quit"), QStringLiteral("sixteen chars..."),
              QStringLiteral("Zo\u00eb"), QStringLiteral("\u4e2d")}) {
            name->setText(hostile);
            dialog.accept();
            EXPECT_TRUE(dialog.isVisible()) << "refused: " << hostile.toStdString();
            EXPECT_TRUE(problem->isVisibleTo(&dialog));
            problems << problem->text();
            // The explanation takes no room from the fields, at the dialog's least size too.
            dialog.layout()->activate();
            // The layout is activated first so that the minimum size already counts the
            // explanation now showing. The second activation places the fields at once; without it
            // the heights read below could be those from before the resize.
            dialog.resize(dialog.minimumSize());
            dialog.layout()->activate();
            for (QWidget* field :
                 std::initializer_list<QWidget*>{name, child<QComboBox>(dialog, "player_skin"),
                                                 child<QComboBox>(dialog, "player_hand"),
                                                 child<QSpinBox>(dialog, "player_rate")})
                EXPECT_GE(field->height(), field->minimumSizeHint().height())
                    << field->objectName().toStdString();
        }
        // Only the text changes here, with no accept, so the explanation must go away on typing
        // alone.
        name->setText("Fine");
        EXPECT_FALSE(problem->isVisibleTo(&dialog)) << "told while typing";
        // The box holds a valid name at this point, so it is Cancel, not a refusal, that keeps it
        // from being stored.
        dialog.reject();
    });
    trigger(mainWindow(), "Player1");
    EXPECT_EQ(
        problems,
        (QStringList{"A player name cannot hold quotes, backslashes, semicolons or control "
                     "characters: the game reads them as the end of the name or a command.",
                     "A player name has at most 15 characters: the game's server keeps no more.",
                     "A player name is plain letters, digits and punctuation: the game shows other "
                     "letters as its own coloured ones.",
                     "A player name is plain letters, digits and punctuation: the game shows other "
                     "letters as its own coloured ones."}));
    EXPECT_EQ(kept(), servers::PlayerProfile{});
    // An empty profile would also be read from a key with nothing in it; this checks that the key
    // was not even created.
    EXPECT_FALSE(launcherStore().keyExists("SOFTWARE\\TARNWICK\\Player"));
}

// The skins offered: the packs' and the folders' of baseq2, each with its icon where it has
// one, and a kept skin this installation lacks, still chosen.
TEST_F(PlayerProfiles, TheSkinsOfferedAreTheInstallationsWithTheirIcons) {
    // All 1024 pixels of the icon have palette index 10, so any pixel tells its colour, whatever
    // the scaling does at the edges.
    writeBytes(q2_ / "baseq2" / "pak0.pak",
               makePackOf({{"players/female/athena.pcx", "skin"},
                           {"players/female/athena_i.pcx",
                            makePcx(32, 32, std::vector<unsigned char>(32 * 32, 10))}}));
    fs::create_directories(q2_ / "baseq2" / "players" / "male");
    // A loose file beside the pack, with no icon of its own.
    writeBytes(q2_ / "baseq2" / "players" / "male" / "grunt.pcx", "skin");
    // Neither the pack nor the folders hold this skin. It is saved before the dialog opens, which
    // has to offer it all the same.
    ASSERT_TRUE(servers::saveProfile(*core::launcherRegistry(), {.skin = "ratamahatta/gearhead"}));
    windows().start();
    answerDialog([](PlayerProfileDialog& dialog) {
        auto* box = child<QComboBox>(dialog, "player_skin");
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // The checks below count on this order: item 1 has an icon, item 2 has none.
        EXPECT_EQ(items, (QStringList{"The game's own", "female/athena", "male/grunt",
                                      "ratamahatta/gearhead"}));
        EXPECT_EQ(box->currentText(), "ratamahatta/gearhead");
        const QImage icon = box->itemIcon(1).pixmap(32, 32).toImage();
        ASSERT_FALSE(icon.isNull()) << "the pack's icon";
        EXPECT_EQ(icon.pixel(16, 16), qRgb(10, 245, 5)) << "drawn in the palette's colour";
        // A skin without an icon has a blank one of the same size: the names line up.
        const QImage blank = box->itemIcon(2).pixmap(32, 32).toImage();
        ASSERT_FALSE(blank.isNull());
        // Alpha 0 in the middle means the icon is there but fully transparent.
        EXPECT_EQ(qAlpha(blank.pixel(16, 16)), 0) << "a skin without an icon";
        // The first entry, which is no skin, takes the same icon space as the others.
        EXPECT_EQ(box->itemIcon(0).actualSize({32, 32}), box->itemIcon(1).actualSize({32, 32}));
        dialog.reject();
    });
    trigger(mainWindow(), "Player1");
}

} // namespace
