/*
 * Builds the paged Catch the Chicken form and turns its controls into files and a launch. The
 * constructor creates the controls, the build methods lay them out page by page, and the handlers
 * are connected after that. FormShow fills the form from the settings and from maplist.ini; the
 * folder text in CTC_DIR decides, through ctcFiles, where files are read and written. On Run,
 * runPlan gathers the deathmatch options, the rules and the map list into a plan for run().
 * Joining takes a shorter path: clientStart yields a launch request alone.
 */
#include "CTC1.h"

#include "DeathmatchFrames.h"
#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "MapCyclePage.h"
#include "game_types.h"
#include "pickers/CTC_DirPath.h"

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
// The parent owns the box, as Qt deletes children with their parent, so the form keeps plain
// pointers and deletes nothing itself.
ui::CheckBox* box(const char* caption, bool checked, const char* name, QWidget* parent) {
    return named(new ui::CheckBox(QString::fromLatin1(caption), checked, parent), name);
}

ui::NumberBox* number(int initial, const char* name, QWidget* parent) {
    auto* spin = named(new ui::NumberBox(initial, parent), name);
    spin->setFixedWidth(56);
    return spin;
}

// The lambda copies width, height and variant because it can be called after this function has
// returned, when references to them would dangle.
QLabel* picture(int width, int height, int variant, const char* name, QWidget* parent) {
    auto* image = named(new QLabel(parent), name);
    ui::artwork::showPicture(image, [=](qreal ratio) {
        return ui::artwork::chickenPicture(width, height, variant, ratio);
    });
    image->setFixedSize(width, height);
    return image;
}
} // namespace

// Members are initialized in the order the header declares them, not in the order written here, so
// a control that needed another one would have to be declared after it. No handler of this form
// runs during this stage, because the connections are made further down.
TCTC_Form::TCTC_Form(LauncherWindows& windows)
    : PagedSetupForm(windows.settings(), windows.hostedServers(), "CTC1", "CTCPAGES",
                     QStringLiteral("Run CTC Game Server"), "Run_CTC", 429),
      windows_(windows),
      Label1(named(new QLabel(QStringLiteral("Catch the Chicken Directory"), this), "Label1")),
      CTC_DIR(named(new QLineEdit(this), "CTC_DIR")),
      Browse_but(
          named(new ui::FolderButton(QStringLiteral("Choose the Catch the Chicken folder"), this),
                "Browse_but")),
      join_CTC(named(new QPushButton(ui::artwork::runGlyph(),
                                     QStringLiteral("Join CTC Muliplayer Game"), this),
                     "join_CTC")),
      GroupBox1(new DeathmatchOptionsFrame(QString(), 8, this)),
      small_health(box("Allow Small Health For Chicken Holder (+2)", true, "small_health", this)),
      big_health(box("Allow Big Health For Chicken Holder", false, "big_health", this)),
      armor(box("Allow Armor For Chicken Holder", false, "armor", this)),
      invuln(box("Allow Chicken Holder To Use Invulnerabality", false, "invuln", this)),
      droppable(box("Allow Player to Drop/Throw Chicken", true, "droppable", this)),
      fragscore(box("Score a Frag for Killing Chicken Holder", true, "fragscore", this)),
      autostart(box("Automatically begin CTC Rules", true, "autostart", this)),
      stdlog(box("Standard logging", false, "stdlog", this)),
      allow_menu(box("Allow Clients to use Menu", false, "allow_menu", this)),
      allow_observer(box("Allow Clients to enter observer mode", true, "allow_observer", this)),
      allow_camera(box("Allow Clients to enter Camera mode", true, "allow_camera", this)),
      auto_respawn(box("Auto Respawn Chicken if not found", true, "auto_respawn", this)),
      random_spawn(box("Spawn at Random Deathmatch Point or Farthest", true, "random_spawn", this)),
      level_cycling(box("Enable Level Cycling", true, "level_cycling", this)),
      score_time(number(10, "score_time", this)), drop_time(number(5, "drop_time", this)),
      respawn_time(number(10, "respawn_time", this)),
      auto_respawn_time(number(60, "auto_respawn_time", this)),
      feathers(number(5, "feathers", this)), motdduration(number(2, "motdduration", this)),
      notouchdelay(number(2, "notouchdelay", this)), maxholdscore(number(2, "maxholdscore", this)),
      kickback(number(10, "kickback", this)),
      Glow_color(named(new ui::RadioGroup(QStringLiteral("Glow Color"),
                                          {QStringLiteral("None"), QStringLiteral("Yellow"),
                                           QStringLiteral("Red"), QStringLiteral("Blue"),
                                           QStringLiteral("Orange")},
                                          this),
                       "Glow_color")),
      No_teams(box("None", false, "No_teams", this)), Red_team(box("Red", true, "Red_team", this)),
      Blue_team(box("Blue", true, "Blue_team", this)),
      Yellow_team(box("Yellow", true, "Yellow_team", this)),
      Green_team(box("Green", true, "Green_team", this)), server_group(new ServerFrame(this)) {
    // The order of these calls is the order in which pages are added: Main, Death Match Options,
    // Catch the Chick Options and then Map Cycle.
    buildMainPage();
    buildDeathmatchPage();
    buildRulesPage();
    auto* mapPage = new QVBoxLayout;
    // Set here and not in the initializer list, because the constructor takes the layout made just
    // above. FormShow and runPlan use the pointer without a check, so neither may run before this
    // point.
    mapCycle_ = new MapCyclePage({"Label2", "Label3", QStringLiteral("\r\n"), true}, mapPage, this);
    pageFooter(mapPage);
    addPage(mapPage, QStringLiteral("Map Cycle"), "map_cycle");

    // textChanged fires for setText as well as for typing, so ctcDirectory_ follows the box when
    // code fills it.
    ui::connectHandler(CTC_DIR, &QLineEdit::textChanged, this, &TCTC_Form::CTC_DIRChange);
    ui::connectHandler(Browse_but, &QToolButton::clicked, this, &TCTC_Form::Browse_butClick);
    ui::connectHandler(join_CTC, &QPushButton::clicked, this, &TCTC_Form::join_CTCClick);
    // A state set from code runs the box's handler too, as a click does.
    ui::connectHandler(No_teams, &QCheckBox::stateChanged, this, &TCTC_Form::No_teamsClick);
    ui::connectHandler(Red_team, &QCheckBox::stateChanged, this, &TCTC_Form::Red_teamClick);
    ui::connectHandler(Blue_team, &QCheckBox::stateChanged, this, &TCTC_Form::Blue_teamClick);
    ui::connectHandler(Yellow_team, &QCheckBox::stateChanged, this, &TCTC_Form::Yellow_teamClick);
    ui::connectHandler(Green_team, &QCheckBox::stateChanged, this, &TCTC_Form::Green_teamClick);
    ui::connectHandler(runButton(), &QPushButton::clicked, this, &TCTC_Form::Run_CTCClick);
    hostsServer(server_group, game_types::kCtc, "ctc");
    // Comes last, when the controls have their names and starting values, including the glow
    // colour that buildRulesPage picks.
    rememberDefaults({QStringLiteral("CTC_DIR")}); // the folder is stored on its own
}

void TCTC_Form::buildMainPage() {
    auto* Panel1 = named(new QFrame(this), "Panel1");
    // A child widget does not paint its own Window colour unless this is on; without it the black
    // set below would not show.
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    auto* art = new QHBoxLayout(Panel1);
    art->addWidget(picture(150, 150, 1, "Image2", this));
    art->addWidget(picture(150, 150, 0, "Image3", this));
    art->addWidget(picture(150, 150, 2, "Image4", this));

    QFont font = Label1->font();
    font.setPointSize(10);
    Label1->setFont(font);
    // The folder cannot be typed, so ctcFiles sees only text that code has put into the box.
    CTC_DIR->setReadOnly(true);
    ui::labelFor(Label1, CTC_DIR);
    join_CTC->setIconSize(QSize(20, 20));

    auto* folder = new QHBoxLayout;
    folder->addWidget(CTC_DIR);
    folder->addWidget(Browse_but);
    auto* page = new QVBoxLayout;
    page->addWidget(Panel1);
    page->addSpacing(6);
    page->addWidget(Label1);
    page->addLayout(folder);
    page->addSpacing(6);
    page->addWidget(join_CTC, 0, Qt::AlignLeft);
    // The stretch takes the spare height, which keeps the controls at the top and the footer at
    // the bottom.
    page->addStretch();
    pageFooter(page);
    addPage(page, QStringLiteral("Main"), "MAIN_CTC");
}

void TCTC_Form::buildDeathmatchPage() {
    auto* page = new QVBoxLayout;
    page->addWidget(GroupBox1);
    page->addWidget(server_group);
    page->addStretch();
    pageFooter(page);
    addPage(page, QStringLiteral("Death Match Options"), "DM_CTC");
}

// Groups the rule controls, which already exist, into two columns: picture and game settings on
// the left; times, options, glow and teams on the right. This page is added without a pageFooter
// call, unlike the other three.
void TCTC_Form::buildRulesPage() {
    stdlog->setToolTip(QStringLiteral("Automatically use Standard Logging"));
    Glow_color->setToolTip(QStringLiteral("Chicken Holder Glow Color"));
    // Counted from zero, the captions None, Yellow, Red, Blue and Orange put Blue at 3. rules()
    // passes the index on as it is, so reordering the captions would change the value that stands
    // for a colour.
    Glow_color->setItemIndex(3);
    // The third state is the gray one that No_teamsClick gives the colour boxes while "None" is
    // checked.
    for (ui::CheckBox* colour : {No_teams, Red_team, Blue_team, Yellow_team, Green_team})
        colour->setTristate(true);
    // The team boxes share their colours with the glow's options: say which is which.
    No_teams->setAccessibleName(QStringLiteral("No teams"));
    for (ui::CheckBox* colour : {Red_team, Blue_team, Yellow_team, Green_team})
        colour->setAccessibleName(colour->text() + QStringLiteral(" team"));

    auto* game = named(new QGroupBox(QStringLiteral("Game settings"), this), "Game_settings");
    auto* gameColumn = new QVBoxLayout(game);
    gameColumn->setSpacing(0);
    gameColumn->setContentsMargins(6, 2, 6, 2);
    for (ui::CheckBox* setting :
         {small_health, big_health, armor, invuln, droppable, fragscore, autostart, stdlog,
          allow_menu, allow_observer, allow_camera, auto_respawn, random_spawn, level_cycling})
        gameColumn->addWidget(setting);

    // One line of the two tables below: label is the object name, caption the visible text, and
    // hint the label's tooltip, where null means no tooltip.
    struct Row {
        const char* label;
        const char* caption;
        const char* hint;
        ui::NumberBox* spin;
    };
    auto* time = named(new QGroupBox(QStringLiteral("Time settings"), this), "Time_settings");
    auto* timeGrid = new QGridLayout(time);
    timeGrid->setVerticalSpacing(1);
    timeGrid->setContentsMargins(6, 2, 6, 2);
    const Row timeRows[] = {
        {"Label4", "Scoring time", "Scoring time (seconds)", score_time},
        {"Label5", "Drop time", "Time player must hold the chicken (seconds)", drop_time},
        {"Label6", "Respawn time", "Delay before chicken can be respawned (seconds)", respawn_time},
        {"Label7", "Auto Respawn time",
         "How long the chicken sits around before auto respawning (seconds)", auto_respawn_time},
        {"Label8", "Delay between feathers", "Delay between dropping feathers (seconds)", feathers},
        {"Label11", "Time for message of the day", nullptr, motdduration}};
    int row = 0;
    for (const Row& r : timeRows) {
        auto* label =
            ui::labelFor(named(new QLabel(QString::fromLatin1(r.caption), this), r.label), r.spin);
        if (r.hint) label->setToolTip(QString::fromLatin1(r.hint));
        timeGrid->addWidget(label, row, 0);
        // row goes up only after the box is placed, so label and box share a row: "Respawn time",
        // third in the table, gets row 2 for both.
        timeGrid->addWidget(r.spin, row++, 1);
    }

    // The object name Team_settings belongs to the group captioned "Options"; the team boxes sit
    // in the separate group named Teams.
    auto* options = named(new QGroupBox(QStringLiteral("Options"), this), "Team_settings");
    auto* optionGrid = new QGridLayout(options);
    optionGrid->setVerticalSpacing(1);
    optionGrid->setContentsMargins(6, 2, 6, 2);
    const Row optionRows[] = {
        {"Label10", "Delay after dropping chicken", nullptr, notouchdelay},
        {"Label9", "Max score for chicken", nullptr, maxholdscore},
        {"Label12", "Kickback", "Amount player gets kicked by when hit by an egg", kickback}};
    row = 0;
    for (const Row& r : optionRows) {
        auto* label =
            ui::labelFor(named(new QLabel(QString::fromLatin1(r.caption), this), r.label), r.spin);
        if (r.hint) label->setToolTip(QString::fromLatin1(r.hint));
        // The box comes first and the label second here, the reverse of the time grid. row starts
        // again at 0 because this is a grid of its own.
        optionGrid->addWidget(r.spin, row, 0);
        optionGrid->addWidget(label, row++, 1);
    }

    auto* teams = named(new QGroupBox(QStringLiteral("Teams"), this), "Teams");
    auto* teamColumn = new QVBoxLayout(teams);
    teamColumn->setSpacing(0);
    teamColumn->setContentsMargins(6, 2, 6, 2);
    for (ui::CheckBox* colour : {No_teams, Red_team, Blue_team, Yellow_team, Green_team})
        teamColumn->addWidget(colour);

    auto* colours = new QHBoxLayout;
    colours->addWidget(Glow_color);
    colours->addWidget(teams);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(time);
    right->addWidget(options);
    right->addLayout(colours);
    right->addStretch();

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(picture(120, 40, 2, "Image1", this));
    left->addWidget(game);
    left->addStretch();

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(left);
    columns->addLayout(right);
    addPage(columns, QStringLiteral("Catch the Chick Options"), "CTC_CTC");
}

// Goes by the box and not by ctcDirectory_, which CTC_DIRChange may have shortened.
core::engines::ModificationFiles TCTC_Form::ctcFiles() const {
    return modificationFiles(CTC_DIR->text(), "ctc");
}

// Brings the form up to date with the stored settings and the files on disk. The folder has to be
// in CTC_DIR before ctcFiles is asked for maplist.ini, since the path is made from that text.
void TCTC_Form::FormShow() {
    readQuake2Directory();
    // Drops the maps known from an earlier showing. This has to come before the read is started,
    // or it could wipe what the callback delivers.
    mapCycle_->setKnownMaps({});
    readInstallationMaps(
        "ctc", [this](const core::maps::InstallationMaps& maps) { mapCycle_->setKnownMaps(maps); });
    settings_.readDirectory(core::store::kCtcKey, core::store::kDirectoryValue, ctcDirectory_);
    // With no stored folder the picker is shown and the box is not filled here; the lines below
    // then go by whatever text CTC_DIR holds.
    if (ctcDirectory_.isEmpty())
        windows_.ctcPicker().showForm();
    else
        CTC_DIR->setText(ctcDirectory_);
    const std::string mapList = ctcFiles().readable(core::files::kMapListIni);
    // Without a maplist.ini the memo keeps its text, either the initial one or what an earlier
    // showing left there.
    if (core::fileExists(mapList))
        mapCycle_->maps()->setText(ui::fromFileText(core::loadMemoFile(mapList)));
}

// Takes over the folder from the box, cut to kDirectoryLength in its path form and then converted
// back. When FormShow fills the box from ctcDirectory_, this assigns that same member again; it
// never writes to the box, so the two cannot call each other in a loop.
void TCTC_Form::CTC_DIRChange() {
    ctcDirectory_ = ui::fromPathText(
        core::store::firstChars(ui::pathText(CTC_DIR->text()), core::store::kDirectoryLength));
}

void TCTC_Form::Browse_butClick() {
    windows_.ctcPicker().showForm();
}

// Passes an empty config path and keeps only the request, because joining writes no config.
// runPlan, in contrast, also needs the config folder and file that plannedStart returns.
core::LaunchRequest TCTC_Form::clientStart() const {
    return plannedStart(core::launches::ctcClient(ui::pathText(quake2Directory_)), {}, "ctc", true)
        .request;
}

// Launches directly, without a plan or run(), so the rules, deathmatch options and map list on the
// form play no part in joining.
void TCTC_Form::join_CTCClick() {
    ui::Application::instance().launch(clientStart());
}

// Moves the four colour boxes together with "None": on turns them gray, off turns them checked.
// Their earlier states are not remembered, so a Blue that was unchecked before "None" was used
// comes back checked.
void TCTC_Form::No_teamsClick() {
    const std::array colours{Red_team, Blue_team, Yellow_team, Green_team};
    // Each change here runs that colour's own handler, which finds No_teams on and asks for the
    // gray state again. Qt emits stateChanged only when the state really changes, so that second
    // request ends the chain.
    if (No_teams->isOn())
        for (ui::CheckBox* colour : colours)
            colour->setCheckState(Qt::PartiallyChecked);
    // No_teams is off by now, so the colour handlers set off by this loop leave the new checks
    // alone.
    if (!No_teams->isOn())
        for (ui::CheckBox* colour : colours)
            colour->setCheckState(Qt::Checked);
}

// Takes back a change made while "None" is on: if a click turns a gray Red into a checked one,
// Red_teamClick calls this and Red is gray again. With "None" off it does nothing, and the colours
// can be chosen freely.
void TCTC_Form::keepGrayedWhileNoTeams(ui::CheckBox* colour) {
    if (No_teams->isOn()) colour->setCheckState(Qt::PartiallyChecked);
}

void TCTC_Form::Red_teamClick() {
    keepGrayedWhileNoTeams(Red_team);
}
void TCTC_Form::Blue_teamClick() {
    keepGrayedWhileNoTeams(Blue_team);
}
void TCTC_Form::Yellow_teamClick() {
    keepGrayedWhileNoTeams(Yellow_team);
}
void TCTC_Form::Green_teamClick() {
    keepGrayedWhileNoTeams(Green_team);
}

// Reads the controls as they stand at the call. On an untouched form this gives, for example,
// scoreTime 10, dropTime 5 and glow 3.
core::CtcRules TCTC_Form::rules() const {
    core::CtcRules r;
    r.smallHealth = small_health->isOn();
    r.bigHealth = big_health->isOn();
    r.armor = armor->isOn();
    r.invuln = invuln->isOn();
    r.droppable = droppable->isOn();
    r.fragScore = fragscore->isOn();
    r.autoStart = autostart->isOn();
    r.stdLog = stdlog->isOn();
    r.allowMenu = allow_menu->isOn();
    r.allowObserver = allow_observer->isOn();
    r.allowCamera = allow_camera->isOn();
    r.autoRespawn = auto_respawn->isOn();
    r.randomSpawn = random_spawn->isOn();
    r.levelCycling = level_cycling->isOn();
    r.scoreTime = score_time->value();
    r.dropTime = drop_time->value();
    r.respawnTime = respawn_time->value();
    r.autoRespawnTime = auto_respawn_time->value();
    r.feathers = feathers->value();
    r.glow = Glow_color->itemIndex();
    r.motdDuration = motdduration->value();
    // The four colours are folded into one value. No_teams is not passed: it counts only through
    // the states it has given the colour boxes.
    r.teams = core::ctcTeamsValue(Red_team->isOn(), Blue_team->isOn(), Yellow_team->isOn(),
                                  Green_team->isOn());
    r.noTouchDelay = notouchdelay->value();
    r.maxHoldScore = maxholdscore->value();
    r.kickback = kickback->value();
    return r;
}

// Describes the run without starting it: folders, file contents and the start request are
// collected in the plan, and Run_CTCClick hands it to run().
core::run_plan::RunPlan TCTC_Form::runPlan() const {
    const auto files = ctcFiles();
    const PlannedStart start =
        plannedStart(core::launches::ctcServer(ui::pathText(quake2Directory_)),
                     files.writable(core::files::kServerCfg), "ctc");
    core::run_plan::RunPlan plan;
    // Both folders are needed: the server config goes to the path plannedStart returns, while
    // ctc.ini and maplist.ini go to paths from files.writable.
    core::run_plan::makeFolder(plan, start.configFolder);
    core::run_plan::makeFolder(plan, files.homeFolder);
    // Writes to start.configFile and not to the path passed in above, so that the file and the
    // start request come from the same plannedStart result.
    plan.files.push_back({start.configFile,
                          core::run_plan::configBytes(core::ctcServerConfigLines(
                              GroupBox1->options(), ui::fileText(mapCycle_->startMap()->text())))});
    plan.files.push_back({files.writable(core::files::kCtcIni),
                          core::run_plan::configBytes(core::ctcIniLines(rules()))});
    // The map list is the memo's text as it stands, converted by fileText; it does not go through
    // configBytes as the two entries above do.
    plan.files.push_back(
        {files.writable(core::files::kMapListIni), ui::fileText(mapCycle_->maps()->text()), true});
    plan.start = start.request;
    // host gets the plan with its files and start request in place; called earlier, it would see
    // neither.
    host(plan);
    return plan;
}

// Offers joining as a second way to start. With a dedicated engine clientStart throws core::Error,
// which is an expected case here and becomes an empty result, so the caller gets no offer instead
// of an error. Exceptions of other types pass through.
std::optional<PlannedRun::OtherStart> TCTC_Form::otherStart() const {
    try {
        return OtherStart{QStringLiteral("Join CTC Muliplayer Game"), clientStart(),
                          QStringLiteral("It joins the server chosen in the game's own menu.")};
    } catch (const core::Error&) {
        return std::nullopt; // a dedicated server: Run's server alone
    }
}

// The plan is complete before run() is entered, so if collecting it throws, run() is never called.
void TCTC_Form::Run_CTCClick() {
    run(runPlan());
}
