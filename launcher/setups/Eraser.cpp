/*
 * Builds the paged Eraser form, with options, bot settings, a bot list and a map cycle, and starts
 * Quake 2 with them. FormShow reads the stored folder, restores bots.cfg from its backup or makes
 * that backup, and loads the lists. The bot list and the rest take different paths: bots.cfg is
 * replaced on disk at once by FormShow and the two bot buttons, while the config and the map list
 * are written only through the plan that runPlan makes for run(). Every file path comes from
 * eraserFiles, which goes by the text in eraser_dir.
 */
#include "Eraser.h"

#include "DeathmatchFrames.h"
#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "MapCyclePage.h"
#include "game_types.h"
#include "pickers/Eraser_DirPath.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/files/text_files.h"
#include "core/launch/launch.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using ui::named;

namespace {
QLabel* boldLabel(const QString& text, const char* name, QWidget* parent) {
    return ui::makeBold(named(new QLabel(text, parent), name));
}

// Gives a raised panel that serves as a container: buildBotPage puts a grid inside each one.
QFrame* bevel(const char* name, QWidget* parent) {
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}
} // namespace

// Several starting values appear twice: the bars start at 4 bots and skill 1, and the labels
// botnum and Skill spell out the same numbers. The bars' handlers run only on a change, so the
// texts have to agree with the bars from the start.
Teraser_form::Teraser_form(LauncherWindows& windows)
    : PagedSetupForm(windows.settings(), windows.hostedServers(), "Eraser", "ERASERPAGES",
                     QStringLiteral("Run Quake 2 with Eraser"), "Run_but", 433),
      windows_(windows),
      GroupBox1(new DeathmatchOptionsFrame(QStringLiteral("Death Match Options"), 24, this)),
      Image1(named(new QLabel(this), "Image1")),
      Label7(named(new QLabel(QStringLiteral("Eraser Bot Directory"), this), "Label7")),
      eraser_dir(named(new QLineEdit(QStringLiteral("eraser_dir"), this), "eraser_dir")),
      Browse_but(named(new ui::FolderButton(QStringLiteral("Choose the Eraser folder"), this),
                       "Browse_but")),
      bot_allow_client_commands(
          named(new ui::CheckBox(QStringLiteral("Allow Client Commands"), true, this),
                "bot_allow_client_commands")),
      bot_show_connect_info(
          named(new ui::CheckBox(QStringLiteral("Show Connection Info"), true, this),
                "bot_show_connect_info")),
      teamplay(named(new ui::CheckBox(QStringLiteral("Teamplay"), true, this), "teamplay")),
      Teamplayers(named(new ui::NumberBox(4, this), "Teamplayers")),
      bot_free_clients(named(new ui::NumberBox(0, this), "bot_free_clients")),
      GroupBox3(new PlayerSetupFrame(this)),
      botnum(boldLabel(QStringLiteral("Number of Bots : 4"), "botnum", this)),
      botnum_bar(named(new ui::TrackBar(0, 20, 4, this), "botnum_bar")),
      Skill(boldLabel(QStringLiteral("Bots Skill Level : 1"), "Skill", this)),
      skill_bar(named(new ui::TrackBar(1, 3, 1, this), "skill_bar")),
      auto_skill(named(new ui::CheckBox(QStringLiteral("Auto Skill"), false, this), "auto_skill")),
      bots(named(new ui::Memo(QStringLiteral("bots\r\n"), this), "bots")),
      Reset_bots(
          named(new QPushButton(QStringLiteral("Reset to Default Bots"), this), "Reset_bots")),
      bots600(named(new QPushButton(QStringLiteral("Load Bots600"), this), "bots600")),
      server_group(new ServerFrame(this)) {
    bots600->hide(); // until a showing finds bots_600.cfg
    buildOptionsPage();
    buildBotPage();
    buildBotListPage();
    auto* mapPage = new QVBoxLayout;
    // Needs the layout made just above, so it is set here and not in the initializer list.
    // FormShow, botOptions and runPlan all use the pointer.
    mapCycle_ =
        new MapCyclePage({"Label8", "Label9", QStringLiteral("maps\r\n"), false}, mapPage, this);
    pageFooter(mapPage);
    addPage(mapPage, QStringLiteral("Map Cylce"), "MapCycle");

    ui::connectHandler(Browse_but, &QToolButton::clicked, this, &Teraser_form::Browse_butClick);
    ui::connectHandler(botnum_bar, &QSlider::valueChanged, this, &Teraser_form::botnum_barChange);
    ui::connectHandler(skill_bar, &QSlider::valueChanged, this, &Teraser_form::skill_barChange);
    ui::connectHandler(Reset_bots, &QPushButton::clicked, this, &Teraser_form::Reset_botsClick);
    ui::connectHandler(bots600, &QPushButton::clicked, this, &Teraser_form::bots600Click);
    ui::connectHandler(runButton(), &QPushButton::clicked, this, &Teraser_form::Run_butClick);
    // The folder is stored on its own, and the bot list is the folder's file, not an option.
    hostsServer(server_group, game_types::kEraser, "eraser");
    rememberDefaults({QStringLiteral("eraser_dir"), QStringLiteral("bots")});
}

void Teraser_form::buildOptionsPage() {
    ui::artwork::showPicture(Image1,
                             [](qreal ratio) { return ui::artwork::titleBanner(500, 65, ratio); });
    Image1->setFixedSize(500, 65);
    QFont font = Label7->font();
    font.setPointSize(10);
    Label7->setFont(font);
    // The path is not typed by hand; it is chosen in the picker that Browse_but opens.
    eraser_dir->setReadOnly(true);
    ui::labelFor(Label7, eraser_dir);

    auto* folder = new QHBoxLayout;
    folder->addWidget(eraser_dir);
    folder->addWidget(Browse_but);
    auto* page = new QVBoxLayout;
    page->setSpacing(4);
    page->addWidget(GroupBox1);
    page->addWidget(Image1, 0, Qt::AlignHCenter);
    page->addWidget(Label7);
    page->addLayout(folder);
    page->addStretch();
    pageFooter(page);
    addPage(page, QStringLiteral("Options"), "DM_CTC");
}

// Arranges the page as two rows of two: bot options and player setup above, number of bots and
// skill below, with the server frame under them. The player setup may be hidden later by FormShow,
// which leaves the other cells where they are.
void Teraser_form::buildBotPage() {
    auto* options = named(new QGroupBox(QStringLiteral("Eraser Bot Options"), this), "GroupBox2");
    auto* optionGrid = new QGridLayout(options);
    optionGrid->addWidget(bot_allow_client_commands, 0, 0, 1, 2);
    optionGrid->addWidget(bot_show_connect_info, 1, 0, 1, 2);
    optionGrid->addWidget(teamplay, 2, 0, 1, 2);
    Teamplayers->setFixedWidth(60);
    bot_free_clients->setFixedWidth(60);
    optionGrid->addWidget(Teamplayers, 3, 0);
    optionGrid->addWidget(
        ui::labelFor(named(new QLabel(QStringLiteral("Players per Team"), this), "Label2"),
                     Teamplayers),
        3, 1);
    optionGrid->addWidget(bot_free_clients, 4, 0);
    optionGrid->addWidget(
        ui::labelFor(named(new QLabel(QStringLiteral("Bot free clients"), this), "Label1"),
                     bot_free_clients),
        4, 1);
    // The labels above the bars show their values; the bars are named for what they set.
    botnum_bar->setAccessibleName(QStringLiteral("Number of bots"));
    skill_bar->setAccessibleName(QStringLiteral("Bots skill level"));

    QFrame* Bevel1 = bevel("Bevel1", this);
    auto* count = new QGridLayout(Bevel1);
    count->addWidget(botnum, 0, 0);
    // A reminder only: the bar keeps its range of 0 to 20 whatever MAX_CLIENTS holds.
    count->addWidget(boldLabel(QStringLiteral("(Check Max Clients)"), "Label6", this), 0, 1);
    count->addWidget(botnum_bar, 1, 0, 1, 2);

    QFrame* Bevel2 = bevel("Bevel2", this);
    auto* skill = new QGridLayout(Bevel2);
    skill->addWidget(Skill, 0, 0, 1, 2);
    skill->addWidget(skill_bar, 1, 0);
    skill->addWidget(auto_skill, 1, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(options, 0, 0);
    grid->addWidget(GroupBox3, 0, 1);
    grid->addWidget(Bevel1, 1, 0);
    grid->addWidget(Bevel2, 1, 1);
    auto* page = new QVBoxLayout;
    page->addLayout(grid);
    page->addWidget(server_group);
    page->addStretch();
    pageFooter(page);
    // In Qt captions a single ampersand marks a shortcut key, so it is doubled to show as a
    // character.
    addPage(page, QStringLiteral("Eraser Bot && Player  Options"), "Eraser");
}

void Teraser_form::buildBotListPage() {
    bots->setAccessibleName(QStringLiteral("Bot list"));
    bots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bots->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QVBoxLayout;
    page->addWidget(bots, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Reset_bots);
    buttons->addWidget(bots600);
    buttons->addStretch();
    // pageFooter returns the layout it has added, which lets the two bot buttons share the
    // footer's line.
    pageFooter(page)->addLayout(buttons);
    addPage(page, QStringLiteral("Bots.cfg"), "bot_cfg");
}

// Made from the box at each call, so a folder chosen in the picker counts from the next call on,
// without FormShow having to run again.
core::engines::ModificationFiles Teraser_form::eraserFiles() const {
    return modificationFiles(eraser_dir->text(), "eraser");
}

// Shows bots.cfg as it is on disk and drops whatever the memo held. Callers that replace the file
// have to copy first and call this afterwards.
void Teraser_form::loadBots() {
    bots->setText(
        ui::fromFileText(core::loadMemoFile(eraserFiles().readable(core::files::kBotsCfg))));
}

// Brings the form up to date with the settings and the folder's files. The steps depend on each
// other: the folder must be in eraser_dir before eraserFiles is called, and bots.cfg must be
// settled before loadBots reads it.
void Teraser_form::FormShow() {
    readQuake2Directory();
    // The hidden frame keeps its values, and runPlan goes on passing them to the config.
    GroupBox3->setVisible(!dedicatedEngine()); // a dedicated server has no player
    // Forgets the maps of an earlier showing before the new read starts, so that the callback's
    // result is not wiped.
    mapCycle_->setKnownMaps({});
    readInstallationMaps("eraser", [this](const core::maps::InstallationMaps& maps) {
        mapCycle_->setKnownMaps(maps);
    });
    settings_.readDirectory(core::store::kEraserKey, core::store::kDirectoryValue,
                            eraserDirectory_);
    // With no stored folder the picker is shown and the box is left as it is; the file steps below
    // then use the text it holds.
    if (eraserDirectory_.isEmpty())
        windows_.eraserPicker().showForm();
    else
        eraser_dir->setText(eraserDirectory_);

    // bots.twk keeps the bot list as it was first found; every showing restores it.
    const auto files = eraserFiles();
    const std::string backup = files.readable(core::files::kBotsBackup);
    // Comes before the copies, which write to paths from files.writable.
    files.prepareWrites();
    // At the first showing there is no backup, so bots.cfg is copied to it. At later ones the
    // backup is copied over bots.cfg, so a list put there by bots600Click lasts only until the
    // form is shown again. Swapping the branches would overwrite the kept list with the current
    // one.
    if (core::fileExists(backup))
        core::copyFile(backup, files.writable(core::files::kBotsCfg));
    else
        core::copyFile(files.readable(core::files::kBotsCfg),
                       files.writable(core::files::kBotsBackup));
    loadBots();
    // Decided anew at each showing, as another folder may have or lack the file. bots600Click
    // copies it without a check of its own and relies on the button being hidden otherwise.
    bots600->setVisible(core::fileExists(files.readable(core::files::kBots600)));
    // mapCycle is the path of the maps file, while mapCycle_ is the page that shows it. If the
    // file does not exist, the memo keeps its present text.
    const std::string mapCycle = files.readable(core::files::kMapsTxt);
    if (core::fileExists(mapCycle))
        mapCycle_->maps()->setText(ui::fromFileText(core::loadMemoFile(mapCycle)));
}

void Teraser_form::Browse_butClick() {
    windows_.eraserPicker().showForm();
}

// Only the label is updated; the number that counts is read from the bar by botOptions.
void Teraser_form::botnum_barChange() {
    botnum->setText(QStringLiteral("Number of Bots : %1").arg(botnum_bar->value()));
}

void Teraser_form::skill_barChange() {
    Skill->setText(QStringLiteral("Bots Skill Level : %1").arg(skill_bar->value()));
}

// Goes back to the list FormShow saved in the backup, which is the one first found in this folder,
// and shows it. bots.cfg changes on disk at once, without waiting for Run.
void Teraser_form::Reset_botsClick() {
    const auto files = eraserFiles();
    files.prepareWrites();
    core::copyFile(files.readable(core::files::kBotsBackup), files.writable(core::files::kBotsCfg));
    loadBots();
}

// Replaces bots.cfg with the larger list and leaves the backup alone, so Reset_botsClick can still
// bring the first list back.
void Teraser_form::bots600Click() {
    const auto files = eraserFiles();
    files.prepareWrites();
    core::copyFile(files.readable(core::files::kBots600), files.writable(core::files::kBotsCfg));
    loadBots();
}

// Collects the bot page together with the start map, which comes from the map cycle page. The bot
// count and skill are taken from the bars, so their limits hold: 0 to 20 bots and skill 1 to 3.
core::EraserBotOptions Teraser_form::botOptions() const {
    core::EraserBotOptions options;
    options.allowClientCommands = bot_allow_client_commands->isOn();
    options.showConnectInfo = bot_show_connect_info->isOn();
    options.teamplay = teamplay->isOn();
    options.autoSkill = auto_skill->isOn();
    options.freeClients = bot_free_clients->value();
    options.playersPerTeam = Teamplayers->value();
    options.botCount = botnum_bar->value();
    options.skill = skill_bar->value();
    options.startMap = ui::fileText(mapCycle_->startMap()->text());
    return options;
}

// Describes the run as data: two folders, the Eraser config, the map list and the start request.
// The bot list is not part of it, because bots.cfg is already in place from FormShow or the bot
// buttons.
core::run_plan::RunPlan Teraser_form::runPlan() const {
    const auto files = eraserFiles();
    const PlannedStart start = plannedStart(core::launches::eraser(ui::pathText(quake2Directory_)),
                                            files.writable(core::files::kEraserConfig), "eraser");
    core::run_plan::RunPlan plan;
    core::run_plan::makeFolder(plan, start.configFolder);
    core::run_plan::makeFolder(plan, files.homeFolder);
    // The path is the one plannedStart returned with the request, so the config written and the
    // start belong together. Three sources go into this one file: the deathmatch options, the bot
    // options and the player setup.
    plan.files.push_back(
        {start.configFile, core::run_plan::configBytes(core::eraserConfigLines(
                               GroupBox1->options(), botOptions(), GroupBox3->player()))});
    plan.files.push_back(
        {files.writable(core::files::kMapsTxt), ui::fileText(mapCycle_->maps()->text()), true});
    plan.start = start.request;
    // Called when the files and the start request are set, so that host works on the whole plan.
    host(plan);
    return plan;
}

void Teraser_form::Run_butClick() {
    run(runPlan());
}
