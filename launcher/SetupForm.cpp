/*
 * Forms the shared base of the launcher's setup windows: a preset row, a preview, the steps from a
 * run plan to a started game or server, and a base with tabbed pages. Controls are handled by
 * object name, so presets are lists of name and text pairs that are collected from the form,
 * stored in the settings registry and set back on the controls. A derived form first places the
 * shared widgets and calls rememberDefaults, which the preset code falls back on. Maps of the
 * installation are read on background threads and handed to a callback, and the map cycle page
 * marks names that the installation lacks.
 */
#include "SetupForm.h"

#include "DeathmatchFrames.h"
#include "HostedServers.h"
#include "LauncherSettings.h"
#include "RunPreview.h"
#include "SecretFiles.h"

#include "core/engines.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/game_files.h"
#include "core/servers/server_lists.h"
#include "core/servers/stored_lists.h"
#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/control_values.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QAction>

#include <QComboBox>
#include <QCompleter>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTabWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <filesystem>

using ui::named;

namespace {
constexpr int kCornerWidth = 290; // the buttons in front of the pages
constexpr int kCornerHeight = 72;
const QString kNoSuchMap = QStringLiteral("No such map in this installation");
} // namespace

// Makes the preset row and the preview button but gives the form no layout: the derived class must
// place presetRow() and previewButton() itself, as PagedSetupForm does.
SetupForm::SetupForm(LauncherSettings& settings, HostedServers& hostedServers,
                     std::string presetWindow)
    : Form(QStringLiteral("Tarnwick Ver 1.0 For Quake II"), Kind::Normal, false),
      settings_(settings), hostedServers_(hostedServers),
      preview_(named(new QPushButton(QStringLiteral("Preview"), this), "preview")),
      presetWindow_(std::move(presetWindow)), presetRow_(new QWidget(this)),
      preset(named(new QComboBox(presetRow_), "preset")),
      save_preset(named(new QPushButton(QStringLiteral("Save..."), presetRow_), "save_preset")),
      delete_preset(named(new QPushButton(QStringLiteral("Delete"), presetRow_), "delete_preset")),
      preset_note(named(new QLabel(QStringLiteral("Presets keep no password."), presetRow_),
                        "preset_note")),
      extra_arguments(named(new QLineEdit(presetRow_), "extra_arguments")) {
    setWindowIcon(ui::artwork::launcherIcon());
    preview_->setToolTip(QStringLiteral("What Run starts and writes, before it does"));
    auto* label = new QLabel(QStringLiteral("Preset:"), presetRow_);
    label->setBuddy(preset);
    auto* rows = new QVBoxLayout(presetRow_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(label);
    row->addWidget(preset, 1);
    row->addWidget(save_preset);
    row->addWidget(delete_preset);
    row->addWidget(preset_note);
    // Stays hidden until the frame given to hostsServer signals that a password is set.
    preset_note->hide();
    // Arguments of the player's own after Run's, split as the game's command line is.
    auto* extra = new QHBoxLayout;
    rows->addLayout(extra);
    extra->addWidget(ui::labelFor(new QLabel(QStringLiteral("Extra arguments:"), presetRow_),
                                  extra_arguments));
    extra->addWidget(extra_arguments, 1);
    extra_arguments->setPlaceholderText(QStringLiteral("Added to the game's command line, such as +set cl_maxfps 125"));
    extra_arguments->setAccessibleName(QStringLiteral("Extra arguments for the game"));
    delete_preset->setAccessibleName(QStringLiteral("Delete the preset"));
    // Defaults must stay at index 0: the handlers take index 0 or below as Defaults, and 1 or
    // above as a stored entry.
    preset->addItem(QString::fromStdString(core::presets::kDefaults));
    delete_preset->setEnabled(false);

    ui::connectHandler(preview_, &QPushButton::clicked, this, &SetupForm::previewClick);
    // activated comes from the user's choice alone, so refilling the box in listPresets does not
    // apply a preset over what the player has typed.
    connect(preset, &QComboBox::activated, this,
            [this](int index) { ui::guard([&] { presetSelect(index); }); });
    ui::connectHandler(save_preset, &QPushButton::clicked, this, &SetupForm::save_presetClick);
    ui::connectHandler(delete_preset, &QPushButton::clicked, this,
                       &SetupForm::delete_presetClick);
}

// Lists the presets afresh at each show, since the store may have changed while the form was
// hidden, and keeps the choice by its name.
void SetupForm::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    ui::guard([this] { listPresets(preset->currentText()); });
}

// Call this once the controls exist and hold their first values, before the player can change
// them: what they hold now is what Defaults restores. `left` names further controls to keep out of
// presets, beside the server frame's secret ones.
void SetupForm::rememberDefaults(const QStringList& left) {
    // Set before currentValues, which leaves out the controls named here; otherwise secrets would
    // be among the defaults.
    notInPresets_ = left + ServerFrame::secretControls();
    defaults_ = currentValues();
}

// The values are pairs of object name and text, so renaming a control cuts it off from the presets
// already stored. The const_cast is there because the control search takes a form that is not
// const; the values are just read.
core::presets::Values SetupForm::currentValues() const {
    core::presets::Values values;
    for (QWidget* control :
         ui::control_values::controls(const_cast<SetupForm&>(*this), notInPresets_))
        values.emplace_back(control->objectName().toStdString(),
                            ui::fileText(ui::control_values::valueOf(control)));
    return values;
}

// Fills the box in the order Defaults, Last run if there is one, then the named presets, and
// selects `chosen` without touching the controls.
void SetupForm::listPresets(const QString& chosen) {
    using namespace core::presets;
    QStringList entries{QString::fromStdString(kDefaults)};
    core::Registry& store = settings_.registry();
    try {
        if (exists(store, presetWindow_, kLastRun)) entries << QString::fromStdString(kLastRun);
        for (const std::string& name : names(store, presetWindow_))
            entries << ui::fromFileText(name);
    } catch (const core::Error&) {
        // A store that cannot be read offers Defaults alone; saving says why.
    }
    preset->clear();
    preset->addItems(entries);
    // A name that is no longer listed gives indexOf -1, which max turns into 0, so the box falls
    // back to Defaults.
    preset->setCurrentIndex(std::max(0, static_cast<int>(entries.indexOf(chosen))));
    delete_preset->setEnabled(preset->currentIndex() >= 1 &&
                              preset->currentText() != QString::fromStdString(kLastRun));
}

// Applies the entry the player picked. Defaults comes from memory and needs no store; the others
// are read by name, for the controls that rememberDefaults found.
void SetupForm::presetSelect(int index) {
    using namespace core::presets;
    const QString name = preset->itemText(index);
    delete_preset->setEnabled(index >= 1 && name != QString::fromStdString(kLastRun));
    if (index <= 0) {
        applyPreset(name, Stored{defaults_, {}});
        return;
    }
    std::vector<std::string> controls;
    for (const auto& value : defaults_)
        controls.push_back(value.first);
    // The list can be older than the store, so a preset may have vanished since it was shown. The
    // throw leaves the controls as they are, because nothing has been applied yet.
    const auto stored = read(settings_.registry(), presetWindow_, ui::fileText(name), controls);
    if (!stored) throw core::Error("The preset \"" + ui::fileText(name) + "\" is gone");
    applyPreset(name, *stored);
}

// Gives every control covered by presets a value: the stored one if the control takes it, else its
// first one. A control the preset does not mention goes back to its first value silently; one
// whose stored value is refused is also named in the message.
void SetupForm::applyPreset(const QString& name, const core::presets::Stored& stored) {
    QStringList refused;
    for (const std::string& control : stored.unreadable)
        refused << QString::fromStdString(control);
    // For example, a preset that holds a combo box entry no longer offered fails in setValue; the
    // control's name joins `refused` and its entry in defaults_ is set instead.
    for (QWidget* control : ui::control_values::controls(*this, notInPresets_)) {
        const std::string key = control->objectName().toStdString();
        const auto initial = std::find_if(defaults_.begin(), defaults_.end(),
                                          [&](const auto& value) { return value.first == key; });
        const auto kept = std::find_if(stored.values.begin(), stored.values.end(),
                                       [&](const auto& value) { return value.first == key; });
        if (kept != stored.values.end() &&
            ui::control_values::setValue(control, ui::fromFileText(kept->second)))
            continue;
        if (kept != stored.values.end()) refused << control->objectName();
        if (initial != defaults_.end())
            ui::control_values::setValue(control, ui::fromFileText(initial->second));
    }
    if (!refused.isEmpty())
        ui::Application::instance().showMessage(
            QStringLiteral("The preset \"%1\" holds values that these controls cannot take, so "
                           "they are at their first values: %2.")
                .arg(name, refused.join(QStringLiteral(", "))));
}

void SetupForm::save_presetClick() {
    using namespace core::presets;
    // Proposes the chosen preset's own name, so that saving over it is quick. Defaults and Last
    // run are not the player's presets, and leave the box empty.
    const QString proposed = preset->currentIndex() >= 1 &&
                                     preset->currentText() != QString::fromStdString(kLastRun)
                                 ? preset->currentText()
                                 : QString();
    const auto answer = ui::Application::instance().askText(
        QStringLiteral("Name of the preset (1 to 64 characters):"), proposed);
    if (!answer) return;
    const std::string name = ui::fileText(*answer);
    if (const std::string problem = nameProblem(name); !problem.empty())
        throw core::Error(problem);
    // Also asked when the name is the preset now chosen, so no save from this button replaces a
    // preset without a yes.
    if (exists(settings_.registry(), presetWindow_, name) &&
        !ui::Application::instance().askYesNo(
            QStringLiteral("A preset named \"%1\" exists. Replace it?").arg(*answer)))
        return;
    save(settings_.registry(), presetWindow_, name, currentValues());
    listPresets(*answer);
}

void SetupForm::delete_presetClick() {
    const QString name = preset->currentText();
    // Repeats the rule that sets the button's state, so that Defaults and Last run stay even if
    // this is reached another way.
    if (preset->currentIndex() < 1 || name == QString::fromStdString(core::presets::kLastRun))
        return;
    if (!ui::Application::instance().askYesNo(
            QStringLiteral("Delete the preset \"%1\"?").arg(name)))
        return;
    if (!core::presets::remove(settings_.registry(), presetWindow_, ui::fileText(name)))
        throw core::Error(core::store::refusalMessage(settings_.registry()));
    listPresets(QString::fromStdString(core::presets::kDefaults)); // the controls keep their values
}

void SetupForm::previewClick() {
    // Built at the first click and kept for the later ones; the form is its parent and so deletes
    // it.
    if (!run_preview) run_preview = new RunPreview(*this, this);
    run_preview->showPreview();
}

// Ties the form to the frame that holds its server's settings. Call it before host, which uses
// server_ unchecked; a form that hosts nothing leaves it null, and run then passes an empty
// password. The game type and game are kept for HostedServers.
void SetupForm::hostsServer(ServerFrame* frame, QString gameType, std::string game) {
    server_ = frame;
    connect(frame, &ServerFrame::passwordSet, preset_note, &QLabel::setVisible);
    gameType_ = std::move(gameType);
    game_ = std::move(game);
}

// Completes a plan for hosting, in a fixed order: the masters go into a local copy of the frame's
// settings, core::servers::host applies that copy to the plan, and the player's own arguments come
// last.
void SetupForm::host(core::run_plan::RunPlan& plan) const {
    core::servers::Hosting hosting = server_->hosting();
    if (hosting.announce) { // to the masters the Servers window asks, else the defaults
        auto masters = core::servers::masterAddresses(
            core::servers::stored::listSources(settings_.registry()));
        // An empty list leaves the masters that the frame supplied.
        if (!masters.empty()) hosting.masters = std::move(masters);
    }
    const core::engines::Engine engine = settings_.engineFor(quake2Directory_);
    core::servers::host(plan, hosting, engine);
    if (const QString extra = extra_arguments->text().trimmed(); !extra.isEmpty()) {
        // The space keeps the first extra argument apart from the last of Run's: `+map q2dm1` and
        // `+set cl_maxfps 125` become `+map q2dm1 +set cl_maxfps 125`.
        plan.start.arguments += ' ' + ui::fileText(extra);
        // Worked out again from the full command line, since the player's arguments can change
        // whether a dedicated server starts, and run chooses its path by this flag.
        plan.dedicated = core::servers::startsDedicatedServer(engine, plan.start);
    }
}

// Starts the plan as a hosted server or as a game, then stores the form's values as Last run.
void SetupForm::run(const core::run_plan::RunPlan& plan) {
    // A dedicated server gets its port to itself and a window of its own.
    HostedServers& servers = hostedServers_;
    HostedServers::PortClaim claim;
    // The port is claimed before any file is written, so a run that gets no room ends with nothing
    // changed on disk. A plan that is not dedicated skips makeRoom, and its claim stays empty.
    if (plan.dedicated && !(claim = servers.makeRoom(plan.serverPort))) return;
    core::run_plan::writeFiles(plan);
    if (plan.dedicated) {
        // The claim moves on to the server started here, so run no longer holds the port when it
        // returns.
        servers.start(plan, gameType_, game_, quake2Directory_,
                      server_ ? server_->hosting().password : std::string(), std::move(claim));
    } else {
        // launch fills in `game`, which ties the plan's secret files to the game just started.
        std::int64_t game = 0;
        ui::Application::instance().launch(plan.start, &game);
        settings_.secretFiles().started(plan, game);
    }
    // Reached only if nothing above threw or returned, so a start that failed does not replace the
    // previous Last run.
    try {
        core::presets::save(settings_.registry(), presetWindow_, core::presets::kLastRun,
                            currentValues());
        listPresets(preset->currentText());
    } catch (const core::Error&) {
        // The game runs all the same; only "Last run" is not kept.
    }
}

// Hides the form and tells its listeners; the object and the values in its controls live on for
// the next show.
void SetupForm::FormClose() {
    hide();
    emit closed();
}

void SetupForm::readQuake2Directory() {
    settings_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, quake2Directory_);
    // The engine depends on the folder, so the folder comes first. readInstallationMaps uses this
    // kept engine, whereas host, plannedStart and modificationFiles ask the settings each time;
    // call this again after the folder or engine changes.
    engine_ = settings_.engineFor(quake2Directory_);
}

namespace {
// The map readers' threads: never waited for, so that ending the program never waits for them.
QThreadPool& mapReaders() {
    static auto* pool = new QThreadPool; // deliberately never destroyed
    return *pool;
}
} // namespace

// Adapts a form's own start to the chosen engine, and says where its config file must be written
// for that engine to find it.
SetupForm::PlannedStart SetupForm::plannedStart(const core::LaunchRequest& ownStart,
                                                const std::string& ownConfigFile,
                                                std::string_view game, bool client) const {
    const core::engines::Engine engine = settings_.engineFor(quake2Directory_);
    if (client && engine.dedicated)
        throw core::Error("The engine chosen in the Quake 2 picker, " + engine.label +
                          ", is a dedicated server and cannot join a game");
    auto start = core::engines::gameStart(engine, ownStart, {}, game);
    // No folder from the engine means the form's own path stands, and the returned folder is empty
    // as well.
    if (start.configFolder.empty()) return {ownConfigFile, std::move(start.request), {}};
    // Just the file name is carried over: `baseq2/dm.cfg` with the config folder `/home/q2/mod`
    // becomes `/home/q2/mod/dm.cfg`.
    const std::string name = std::filesystem::path(ownConfigFile).filename().string();
    return {core::files::inDirectory(start.configFolder, name), std::move(start.request),
            start.configFolder};
}

core::engines::ModificationFiles SetupForm::modificationFiles(const QString& folder,
                                                              std::string_view game) const {
    return core::engines::modificationFiles(settings_.engineFor(quake2Directory_),
                                            ui::pathText(folder), game);
}

// Reads the maps on a pool thread and passes them to `use` on the form's own thread. If several
// reads overlap, the last one asked for is the one delivered. A failed read still calls `use`,
// with an empty result.
void SetupForm::readInstallationMaps(std::string game,
                                     std::function<void(const core::maps::InstallationMaps&)> use) {
    const unsigned request = ++mapsRequest_;
    mapsRead_ = false;
    // As a child of the form the watcher dies with it, so `use` cannot run on a form that is gone.
    // The signal is connected before setFuture, so that a quick read is not missed.
    auto* reading = new QFutureWatcher<core::maps::InstallationMaps>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, request, use] {
        reading->deleteLater();
        // With two calls in a row, the first holds request 1 while mapsRequest_ is 2, so its
        // result is dropped and only the second reaches `use`.
        if (request != mapsRequest_) return; // shown again since: a newer read follows
        core::maps::InstallationMaps maps;
        try {
            // result() throws again here whatever the reading thread threw.
            maps = reading->result();
        } catch (...) {
            // Unreadable: the checks stay silent.
        }
        mapsRead_ = true;
        use(maps);
    });
    // The chosen engine's home game folders hold maps as well.
    std::vector<std::string> homes;
    // An empty `game` stands for baseq2 in this look-up, but goes on to installationMaps still
    // empty. This must come before the lambda below, which moves `game` away.
    for (const auto& home : core::engines::homeGameFolders(engine_,
                                                           game.empty() ? "baseq2" : game))
        homes.push_back(core::pathText(home));
    // The lambda owns copies of all it needs and never touches the form, which may be destroyed
    // while the read goes on.
    reading->setFuture(
        QtConcurrent::run(&mapReaders(), [folder = ui::pathText(quake2Directory_),
                                          game = std::move(game), homes = std::move(homes)] {
            return core::maps::installationMaps(folder, game, homes);
        }));
}

PagedSetupForm::PagedSetupForm(LauncherSettings& settings, HostedServers& hostedServers,
                               std::string presetWindow,
                               const char* pagesName, const QString& runCaption,
                               const char* runName, int clientHeight)
    : SetupForm(settings, hostedServers, std::move(presetWindow)), pages_(named(new QTabWidget(this), pagesName)),
      back_(named(new QPushButton(ui::artwork::backGlyph(), QStringLiteral("Back"), this),
                  "back_but")),
      next_(named(new QPushButton(ui::artwork::nextGlyph(), QStringLiteral("Next"), this),
                  "next_but")),
      run_(named(new QPushButton(ui::artwork::runGlyph(), runCaption, this), runName)) {
    // Puts the arrow to the right of the word; the direction affects this button alone.
    next_->setLayoutDirection(Qt::RightToLeft);
    run_->setIconSize(QSize(20, 20));
    pages_->setCornerWidget(previewButton(), Qt::TopRightCorner);

    auto* buttons = new QGridLayout;
    buttons->setContentsMargins(14, 0, 0, 12);
    buttons->setSpacing(4);
    buttons->addWidget(back_, 0, 0);
    buttons->addWidget(next_, 0, 1);
    buttons->addWidget(run_, 1, 0, 1, 2);

    // The pages and the buttons share one cell: the buttons lie in front of the pages.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(pages_, 0, 0);
    grid->addLayout(buttons, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(presetRow(), 1, 0);
    // `clientHeight` is the height meant for the pages; the preset row and the gap above it are
    // added. With 400, a row of 60 and a gap of 6, the form is 466 high.
    setClientSize(547, clientHeight + presetRow()->sizeHint().height() + grid->verticalSpacing());

    ui::connectHandler(next_, &QPushButton::clicked, this, &PagedSetupForm::next_butClick);
    ui::connectHandler(back_, &QPushButton::clicked, this, &PagedSetupForm::back_butClick);
}

// Adds a tab that takes over `layout`. The buttons are raised again each time because they share a
// cell with the pages and must stay in front to be seen and clicked.
void PagedSetupForm::addPage(QLayout* layout, const QString& caption, const char* name) {
    auto* page = named(new QWidget, name);
    page->setLayout(layout);
    pages_->addTab(page, caption);
    back_->raise();
    next_->raise();
    run_->raise();
}

// Ends a page with a row whose first 290 by 72 pixels are kept empty for the buttons lying there.
// The caller puts its bottom controls into the returned row, to the right of that gap; call it
// after the rest of the page is added.
QHBoxLayout* PagedSetupForm::pageFooter(QVBoxLayout* page) {
    auto* footer = new QHBoxLayout;
    footer->addSpacerItem(
        new QSpacerItem(kCornerWidth, kCornerHeight, QSizePolicy::Fixed, QSizePolicy::Fixed));
    page->addLayout(footer);
    return footer;
}

// Wraps from the last page to the first: with 4 pages, index 3 gives 4 % 4 = 0. Needs at least one
// page, as does back_butClick.
void PagedSetupForm::next_butClick() {
    pages_->setCurrentIndex((pages_->currentIndex() + 1) % pages_->count());
}

void PagedSetupForm::back_butClick() {
    // The count is added first because % keeps the sign in C++: from page 0 of 4, (0 + 4 - 1) % 4
    // = 3, where -1 % 4 would give -1.
    pages_->setCurrentIndex((pages_->currentIndex() + pages_->count() - 1) % pages_->count());
}

// Builds the cycle and starting map controls into `page`. Their texts are set before the change
// signals are connected, so the first check waits for setKnownMaps or an edit. The completer's
// list is empty until setKnownMaps fills it.
MapCyclePage::MapCyclePage(const Names& names, QVBoxLayout* page, QWidget* parent)
    : QObject(parent), maps_(named(new ui::Memo(names.initialCycle, parent), "maps")),
      start_map(named(new QLineEdit(QStringLiteral("Q2DM1"), parent), "start_map")),
      start_map_warning(
          named(new QAction(ui::artwork::warningGlyph(), QString(), parent), "start_map_warning")),
      missing_maps(named(new QLabel(parent), "missing_maps")),
      completer_(new QCompleter(new QStringListModel(this), this)) {
    auto bold = [parent](const char* text, const char* name) {
        return ui::makeBold(named(new QLabel(QString::fromLatin1(text), parent), name));
    };
    auto* clear = named(new QPushButton(QStringLiteral("Clear Cycle"), parent), "clear");
    auto* load = named(new QPushButton(QStringLiteral("Load Q2DM Maps"), parent), "Button1");
    if (!names.scrollBars) {
        maps_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        maps_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    maps_->setFixedWidth(220);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    start_map->setCompleter(completer_);
    // The sign sits inside the box, at its end, so nothing moves when it comes and goes.
    start_map->addAction(start_map_warning, QLineEdit::TrailingPosition);
    start_map_warning->setText(kNoSuchMap);
    start_map_warning->setVisible(false);
    missing_maps->setWordWrap(true);
    missing_maps->setFixedWidth(220);
    missing_maps->hide();

    auto* side = new QVBoxLayout;
    side->addWidget(ui::labelFor(bold("Starting Map", names.startLabel), start_map));
    side->addWidget(start_map);
    side->addSpacing(16);
    side->addWidget(clear);
    side->addWidget(load);
    side->addStretch();

    auto* cycle = new QVBoxLayout;
    cycle->addWidget(ui::labelFor(bold("Map Cycle", names.cycleLabel), maps_));
    cycle->addWidget(maps_);
    cycle->addWidget(missing_maps);

    auto* row = new QHBoxLayout;
    row->addLayout(cycle);
    row->addSpacing(20);
    row->addLayout(side);
    row->addStretch();
    page->addLayout(row, 1);

    ui::connectHandler(clear, &QPushButton::clicked, this, &MapCyclePage::clearClick);
    ui::connectHandler(load, &QPushButton::clicked, this, &MapCyclePage::Button1Click);
    connect(start_map, &QLineEdit::textChanged, this, &MapCyclePage::showStartMapWarning);
    connect(maps_, &QPlainTextEdit::textChanged, this, &MapCyclePage::showMissingMaps);
}

// Takes the result of a map read. Both checks run again, since the names already typed were
// compared with the old list.
void MapCyclePage::setKnownMaps(core::maps::InstallationMaps known) {
    known_ = std::move(known);
    QStringList names;
    for (const std::string& name : known_.names)
        names << ui::fromPathText(name);
    // The cast holds because the constructor gives the completer a QStringListModel; change both
    // together.
    static_cast<QStringListModel*>(completer_->model())->setStringList(names);
    showStartMapWarning();
    showMissingMaps();
}

void MapCyclePage::showStartMapWarning() {
    const QString typed = start_map->text();
    // An empty or blank box is not marked. Spaces around the name are ignored, so ` q2dm1 ` is
    // looked up as `q2dm1`.
    const bool lacking = !typed.trimmed().isEmpty() &&
                         !core::maps::missingMaps(known_, {ui::pathText(typed.trimmed())}).empty();
    start_map_warning->setToolTip(
        lacking ? QStringLiteral("No map named %1 in this installation").arg(typed) : QString());
    start_map_warning->setText(lacking ? start_map_warning->toolTip() : kNoSuchMap);
    start_map_warning->setVisible(lacking);
}

// Checks the names that cycleMaps finds in the text, and hides the label when none is missing, so
// that it takes no room under the list.
void MapCyclePage::showMissingMaps() {
    QStringList lacking;
    for (const std::string& name :
         core::maps::missingMaps(known_, core::maps::cycleMaps(ui::pathText(maps_->text()))))
        lacking << ui::fromPathText(name);
    missing_maps->setText(QStringLiteral("Not in this installation: ") + lacking.join(", "));
    missing_maps->setVisible(!lacking.isEmpty());
}

void MapCyclePage::clearClick() {
    maps_->setText(QString());
}

void MapCyclePage::Button1Click() {
    // Emptied first, so the result is exactly Q2DM1 to Q2DM8 and a second click does not list them
    // twice.
    maps_->setText(QString());
    for (int map = 1; map <= 8; ++map)
        maps_->appendLine(QStringLiteral("Q2DM%1").arg(map));
}
