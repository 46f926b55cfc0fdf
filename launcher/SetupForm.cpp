#include "SetupForm.h"

#include "LauncherWindows.h"
#include "RunPreview.h"

#include "core/engines.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/game_files.h"
#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QAction>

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
#include <filesystem>

using ui::named;

namespace {
constexpr int kCornerWidth = 290; // the buttons in front of the pages
constexpr int kCornerHeight = 72;
const QString kNoSuchMap = QStringLiteral("No such map in this installation");
} // namespace

SetupForm::SetupForm(LauncherWindows& windows)
    : Form(QStringLiteral("Tarnwick Ver 1.0 For Quake II"), Kind::Normal, false), windows_(windows),
      preview_(named(new QPushButton(QStringLiteral("Preview"), this), "preview")) {
    setWindowIcon(ui::artwork::launcherIcon());
    preview_->setToolTip(QStringLiteral("What Run starts and writes, before it does"));
    ui::connectHandler(preview_, &QPushButton::clicked, this, &SetupForm::previewClick);
}

void SetupForm::previewClick() {
    if (!run_preview) run_preview = new RunPreview(*this);
    run_preview->showPreview();
}

void SetupForm::run(const core::run_plan::RunPlan& plan) {
    core::run_plan::writeFiles(plan);
    ui::Application::instance().launch(plan.start);
}

void SetupForm::FormClose() {
    hide();
    windows_.returnToMain();
}

void SetupForm::readQuake2Directory() {
    windows_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, quake2Directory_);
}

namespace {
// The map readers' threads: never waited for, so that ending the program never waits for them.
QThreadPool& mapReaders() {
    static auto* pool = new QThreadPool; // deliberately never destroyed
    return *pool;
}
} // namespace

SetupForm::PlannedStart SetupForm::plannedStart(const core::LaunchRequest& ownStart,
                                                const std::string& ownConfigFile,
                                                std::string_view game, bool client) const {
    const core::engines::Engine engine = windows_.engineFor(quake2Directory_);
    if (client && engine.dedicated)
        throw core::Error("The engine chosen in the Quake 2 picker, " + engine.label +
                          ", is a dedicated server and cannot join a game");
    auto start = core::engines::gameStart(engine, ownStart, {}, game);
    if (start.configFolder.empty()) return {ownConfigFile, std::move(start.request), {}};
    const std::string name = std::filesystem::path(ownConfigFile).filename().string();
    return {core::files::inDirectory(start.configFolder, name), std::move(start.request),
            start.configFolder};
}

core::engines::ModificationFiles SetupForm::modificationFiles(const QString& folder,
                                                              std::string_view game) const {
    return core::engines::modificationFiles(windows_.engineFor(quake2Directory_),
                                            ui::pathText(folder), game);
}

void SetupForm::readInstallationMaps(std::string game,
                                     std::function<void(const core::maps::InstallationMaps&)> use) {
    const unsigned request = ++mapsRequest_;
    mapsRead_ = false;
    auto* reading = new QFutureWatcher<core::maps::InstallationMaps>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, request, use] {
        reading->deleteLater();
        if (request != mapsRequest_) return; // shown again since: a newer read follows
        core::maps::InstallationMaps maps;
        try {
            maps = reading->result();
        } catch (...) {
            // Unreadable: the checks stay silent.
        }
        mapsRead_ = true;
        use(maps);
    });
    // The chosen engine's home game folders hold maps as well.
    std::vector<std::string> homes;
    for (const auto& home : core::engines::homeGameFolders(windows_.engineFor(quake2Directory_),
                                                           game.empty() ? "baseq2" : game))
        homes.push_back(core::pathText(home));
    reading->setFuture(
        QtConcurrent::run(&mapReaders(), [folder = ui::pathText(quake2Directory_),
                                          game = std::move(game), homes = std::move(homes)] {
            return core::maps::installationMaps(folder, game, homes);
        }));
}

PagedSetupForm::PagedSetupForm(LauncherWindows& windows, const char* pagesName,
                               const QString& runCaption, const char* runName, int clientHeight)
    : SetupForm(windows), pages_(named(new QTabWidget(this), pagesName)),
      back_(named(new QPushButton(ui::artwork::backGlyph(), QStringLiteral("Back"), this),
                  "back_but")),
      next_(named(new QPushButton(ui::artwork::nextGlyph(), QStringLiteral("Next"), this),
                  "next_but")),
      run_(named(new QPushButton(ui::artwork::runGlyph(), runCaption, this), runName)) {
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
    setClientSize(547, clientHeight);

    ui::connectHandler(next_, &QPushButton::clicked, this, &PagedSetupForm::next_butClick);
    ui::connectHandler(back_, &QPushButton::clicked, this, &PagedSetupForm::back_butClick);
}

void PagedSetupForm::addPage(QLayout* layout, const QString& caption, const char* name) {
    auto* page = named(new QWidget, name);
    page->setLayout(layout);
    pages_->addTab(page, caption);
    back_->raise();
    next_->raise();
    run_->raise();
}

QHBoxLayout* PagedSetupForm::pageFooter(QVBoxLayout* page) {
    auto* footer = new QHBoxLayout;
    footer->addSpacerItem(
        new QSpacerItem(kCornerWidth, kCornerHeight, QSizePolicy::Fixed, QSizePolicy::Fixed));
    page->addLayout(footer);
    return footer;
}

void PagedSetupForm::next_butClick() {
    pages_->setCurrentIndex((pages_->currentIndex() + 1) % pages_->count());
}

void PagedSetupForm::back_butClick() {
    pages_->setCurrentIndex((pages_->currentIndex() + pages_->count() - 1) % pages_->count());
}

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

void MapCyclePage::setKnownMaps(core::maps::InstallationMaps known) {
    known_ = std::move(known);
    QStringList names;
    for (const std::string& name : known_.names)
        names << ui::fromPathText(name);
    static_cast<QStringListModel*>(completer_->model())->setStringList(names);
    showStartMapWarning();
    showMissingMaps();
}

void MapCyclePage::showStartMapWarning() {
    const QString typed = start_map->text();
    const bool lacking = !typed.trimmed().isEmpty() &&
                         !core::maps::missingMaps(known_, {ui::pathText(typed.trimmed())}).empty();
    start_map_warning->setToolTip(
        lacking ? QStringLiteral("No map named %1 in this installation").arg(typed) : QString());
    start_map_warning->setText(lacking ? start_map_warning->toolTip() : kNoSuchMap);
    start_map_warning->setVisible(lacking);
}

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
    maps_->setText(QString());
    for (int map = 1; map <= 8; ++map)
        maps_->appendLine(QStringLiteral("Q2DM%1").arg(map));
}
