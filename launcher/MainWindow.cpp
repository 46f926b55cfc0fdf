/*
 * Builds the launcher's first window and passes its clicks on to the other windows, which it
 * reaches through LauncherWindows. The show step reads the stored folders, fills the Quake 2 box
 * and adds the game types whose folders exist; Next then turns the selected caption into the setup
 * window to open. The engine line follows the text in the Quake 2 box, and the Servers entry gains
 * or loses a menu with the servers on this computer. Closing hides to the tray or asks the
 * application to end.
 */
#include "MainWindow.h"

#include "About.h"
#include "GameTypes.h"
#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "browser/ServersWindow.h"
#include "demos/DemosWindow.h"
#include "game_types.h"
#include "hosting/HostedServerWindows.h"
#include "hosting/HostedServers.h"
#include "hosting/KeptServerStore.h"
#include "joining/PlayerProfileDialog.h"
#include "pickers/Q2_DirPath.h"
#include "setups/CTC1.h"
#include "setups/DM.h"
#include "setups/Eraser.h"
#include "watch/TrayIcon.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using ui::named;

// Connects to the hosted servers' store, so LauncherWindows must have made its HostedServers
// before this window.
TQuake2_form::TQuake2_form(LauncherWindows& windows)
    : Form(QStringLiteral("Tarnwick Ver 1.0 For Quake II"), Kind::Normal, false), windows_(windows),
      MainMenu1(named(new QMenuBar(this), "MainMenu1")), Image1(named(new QLabel(this), "Image1")),
      Game_type(
          named(new ui::RadioGroup(QStringLiteral("Game Type"), {game_types::kDeathmatch}, this),
                "Game_type")),
      Label1(named(new QLabel(QStringLiteral("Quake 2 Directory"), this), "Label1")),
      Q2_dir(named(new QLineEdit(this), "Q2_dir")),
      engine_label(named(new QLabel(this), "engine_label")),
      Browse_button(named(new ui::FolderButton(QStringLiteral("Choose the Quake 2 folder"), this),
                          "Browse_button")),
      Add_Types(named(new QPushButton(QStringLiteral("Add Game Types"), this), "Add_Types")),
      Next_but(named(new QPushButton(QStringLiteral("Next"), this), "Next_but")) {
    setWindowIcon(ui::artwork::launcherIcon());

    QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* gameTypes = named(file->addAction(QStringLiteral("&Game Types")), "GameTypes1");
    QAction* player = named(file->addAction(QStringLiteral("&Player...")), "Player1");
    QAction* demos = named(file->addAction(QStringLiteral("&Demos...")), "Demos1");
    // offerTrayChoices finds this separator and the File menu by object name, so both names must
    // match the ones it looks up.
    named(file->addSeparator(), "N1");
    QAction* exit = named(file->addAction(QStringLiteral("E&xit")), "Exit1");
    Servers1 = named(MainMenu1->addAction(QStringLiteral("&Servers")), "Servers1");
    // Not in the menu bar yet: listThisComputer attaches it to Servers1 when there are servers to
    // list.
    thisComputer_ = named(new QMenu(this), "ThisComputer1");
    QAction* about = named(MainMenu1->addAction(QStringLiteral("&About")), "About1");

    ui::artwork::showPicture(Image1, [](qreal ratio) { return ui::artwork::mainPicture(ratio); });
    Image1->setFixedSize(350, 300);
    Game_type->setFixedWidth(194);
    Q2_dir->setReadOnly(true);
    ui::labelFor(Label1, Q2_dir);
    Browse_button->setAutoRaise(false);
    Next_but->setIcon(ui::artwork::nextGlyph());
    Next_but->setLayoutDirection(Qt::RightToLeft); // picture right of the caption

    auto* right = new QVBoxLayout;
    right->addWidget(Game_type);
    right->addStretch();
    right->addWidget(Add_Types);
    right->addWidget(Next_but);

    auto* folder = new QHBoxLayout;
    folder->addWidget(Q2_dir);
    folder->addWidget(Browse_button);

    auto* grid = new QGridLayout(this);
    grid->setMenuBar(MainMenu1);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(16);
    grid->addWidget(Image1, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->addWidget(Label1, 1, 0, 1, 2);
    grid->addLayout(folder, 2, 0, 1, 2);
    grid->addWidget(engine_label, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    engine_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Across, the fixed parts take 8 + 350 + 16 + 194 + 8 = 576 of the 594. The heights of the
    // menu bar and the engine line depend on style and font, so they are added to the 358 instead
    // of being counted in it.
    setClientSize(594, 358 + MainMenu1->sizeHint().height() + engine_label->sizeHint().height() +
                           grid->verticalSpacing());

    // Each call puts its second widget right after its first, so the calls must follow the chain
    // from its start.
    setTabOrder(Game_type, Next_but);
    setTabOrder(Next_but, Q2_dir);
    setTabOrder(Q2_dir, Add_Types);

    ui::connectHandler(Next_but, &QPushButton::clicked, this, &TQuake2_form::Next_butClick);
    ui::connectHandler(Browse_button, &QToolButton::clicked, this,
                       &TQuake2_form::Browse_buttonClick);
    ui::connectHandler(Add_Types, &QPushButton::clicked, this, &TQuake2_form::Add_TypesClick);
    ui::connectHandler(gameTypes, &QAction::triggered, this, &TQuake2_form::GameTypes1Click);
    ui::connectHandler(exit, &QAction::triggered, this, &TQuake2_form::Exit1Click);
    ui::connectHandler(player, &QAction::triggered, this, &TQuake2_form::Player1Click);
    ui::connectHandler(Servers1, &QAction::triggered, this, &TQuake2_form::Servers1Click);
    // The first call of demosWindow() makes the window, so the call waits for the click.
    connect(demos, &QAction::triggered, this, [this] { windows_.demosWindow().showDemos(); });
    connect(&windows_.hostedServers().store(), &KeptServerStore::changed, this,
            &TQuake2_form::listThisComputer);
    connect(thisComputer_, &QMenu::aboutToShow, this, &TQuake2_form::listThisComputer);
    ui::connectHandler(about, &QAction::triggered, this, &TQuake2_form::About1Click);
}

void TQuake2_form::FormShow() {
    windows_.settings().readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue,
                                      quake2Directory_);
    // An empty folder leaves the box as it is and brings up the picker. showEngine reads the box,
    // so it has to come after this.
    if (!quake2Directory_.isEmpty())
        Q2_dir->setText(quake2Directory_);
    else
        windows_.quake2Picker().showForm();
    showEngine();
    listThisComputer();

    windows_.settings().readDirectory(core::store::kEraserKey, core::store::kDirectoryValue,
                                      eraserDirectory_);
    // These steps only append to the list; resetGameTypes is what takes it back to Deathmatch
    // alone.
    if (core::directoryExists(ui::pathText(eraserDirectory_)))
        Game_type->addItem(game_types::kEraser);
    windows_.settings().readDirectory(core::store::kCtcKey, core::store::kDirectoryValue,
                                      ctcDirectory_);
    if (core::directoryExists(ui::pathText(ctcDirectory_))) Game_type->addItem(game_types::kCtc);

    // 30 pixels for each entry: 30 with Deathmatch alone, 90 with all three.
    Game_type->setFixedHeight(30 * Game_type->count());
}

// Works from the box and not from quake2Directory_, so it also fits a folder the picker has just
// put there. An empty box clears both the line and its tip.
void TQuake2_form::showEngine() {
    const QString folder = Q2_dir->text();
    QString text;
    if (!folder.isEmpty()) {
        const core::engines::Engine engine = windows_.settings().engineFor(folder);
        text = QStringLiteral("Run starts: %1").arg(ui::fromPathText(engine.label));
        // Only an engine with an empty id has the folder checked; one with an id is shown by its
        // label alone.
        if (engine.id.empty() && !core::files::holdsQuake2(ui::pathText(folder)))
            text += QStringLiteral(", which is not in the folder");
    }
    // A long path is shortened in the middle to the window's width; the tip holds it whole.
    const QMargins margins = layout()->contentsMargins();
    // With a width of 594 and margins of 8 this leaves 578 pixels for the text.
    const int room = width() - margins.left() - margins.right();
    engine_label->setText(engine_label->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    engine_label->setToolTip(text);
}

// The setting alone is not enough to hide here: without an icon in the tray the player would have
// no way back, so closing then asks to end.
void TQuake2_form::FormClose() {
    // Kept in the tray when the player asks: the window goes, the watch and the servers stay.
    if (windows_.settings().keepInTray() && windows_.tray().inTray()) return hide();
    // The first window is the application's main window: closing it ends the launcher,
    // unless the player cancels that.
    if (ui::Application::instance().requestEnd()) hide();
}

// Inserting before the separator keeps the choices above both it and Exit. The menu does not take
// ownership of the actions.
void TQuake2_form::offerTrayChoices(const QList<QAction*>& choices) {
    QMenu* file = findChild<QMenu*>(QStringLiteral("File1"));
    QAction* separator = findChild<QAction*>(QStringLiteral("N1"));
    file->insertActions(separator, choices);
}

// Eraser and CTC return only when FormShow runs next and finds their folders.
void TQuake2_form::resetGameTypes() {
    Game_type->clearItems();
    Game_type->addItem(game_types::kDeathmatch);
}

void TQuake2_form::Next_butClick() {
    const int index = Game_type->itemIndex();
    if (index < 0) {
        ui::Application::instance().showMessage(QStringLiteral("Please select a Game Type!"));
        return;
    }
    // Matched by caption because positions shift: CTC is entry 1 when the Eraser folder is missing
    // and entry 2 when it exists. A caption that matches none leaves this window up.
    const QString chosen = Game_type->itemText(index);
    ui::Form* setup = nullptr;
    if (chosen == game_types::kCtc)
        setup = &windows_.ctcSetup();
    else if (chosen == game_types::kEraser)
        setup = &windows_.eraserSetup();
    else if (chosen == game_types::kDeathmatch)
        setup = &windows_.deathmatchSetup();
    if (!setup) return;
    setup->showForm();
    hide();
}

void TQuake2_form::Browse_buttonClick() {
    windows_.quake2Picker().showForm();
}

void TQuake2_form::Add_TypesClick() {
    windows_.gameTypes().showForm();
}

void TQuake2_form::GameTypes1Click() {
    windows_.gameTypes().showForm();
}

void TQuake2_form::Servers1Click() {
    windows_.serversWindow().showServers();
}

// Without a menu a click on Servers triggers Servers1Click; with one it opens the menu, which is
// why the menu has its own entry for finding servers. If the last server goes while the menu is
// open, the menu stays attached and is rebuilt with that entry alone.
void TQuake2_form::listThisComputer() {
    const auto servers = windows_.hostedServers().thisComputer();
    if (servers.empty() && !thisComputer_->isVisible()) {
        Servers1->setMenu(nullptr);
        return;
    }
    // Clearing deletes the menu's own actions, so the entry and its connection are made anew each
    // time.
    thisComputer_->clear();
    QAction* find =
        named(thisComputer_->addAction(QStringLiteral("&Find servers...")), "FindServers1");
    ui::connectHandler(find, &QAction::triggered, this, &TQuake2_form::Servers1Click);
    thisComputer_->addSeparator();
    addServerEntries(*thisComputer_, servers, windows_.hostedServers());
    Servers1->setMenu(thisComputer_);
}

void TQuake2_form::About1Click() {
    windows_.about().showForm();
}

void TQuake2_form::Player1Click() {
    PlayerProfileDialog::edit(windows_.settings());
}

// Unlike FormClose, this does not look at the tray setting, so Exit asks to end even when closing
// would only hide.
void TQuake2_form::Exit1Click() {
    ui::Application::instance().requestEnd();
}
