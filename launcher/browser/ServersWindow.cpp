/*
 * Runs the Servers window: it starts rounds of queries, shows what they bring and joins the chosen
 * server. Replies fill the store of statuses, which the model turns into rows, the filter narrows
 * and the list shows; rows of the list are therefore the filter's and must be mapped before they
 * index the model. startRound begins a round for the chosen source, serverAnswered takes in a
 * server's reply, and updateState tells the counts. The Join button, Enter in the filter and a
 * second Enter in the address field lead through joinServer, which may ask for a password or offer
 * to wait for a slot, to joinNow.
 */
#include "browser/ServersWindow.h"

#include "hosting/HostedServers.h"

#include "LauncherSettings.h"
#include "browser/BuddiesDialog.h"
#include "browser/GameAndPingFilter.h"
#include "browser/MastersDialog.h"
#include "browser/ServerDetails.h"
#include "browser/ServerListFilter.h"
#include "browser/ServerListState.h"
#include "browser/ServerListView.h"
#include "browser/ServersViewParts.h"
#include "console/RemoteConsoles.h"
#include "joining/PlayerProfileDialog.h"
#include "joining/SlotWait.h"
#include "statuses/ServerListQuery.h"
#include "statuses/ServerStatuses.h"

#include "core/errors.h"
#include "core/files/file.h"
#include "core/quake2/engines.h"
#include "core/quake2/installation.h"
#include "core/quake2/maps.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"
#include "core/servers/row_text.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/background.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/placement.h"
#include "ui/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace servers = core::servers;
using servers::ServerAddress;
using ui::named;

namespace {
// Must equal the number of entries the constructor gives the source box; it is handed to the
// settings with the column count when the kept view is read.
constexpr int kSources = 5;
constexpr int kBuddyLines = 3; // buddies who came, told in the state line
} // namespace

// The parts form a chain: the store, the model over it, the filter over the model and the list
// over the filter. Each takes the one before it, which must exist by then; the query is given the
// same store as the model.
ServersWindow::ServersWindow(LauncherSettings& settings, HostedServers& hosted)
    : QWidget(nullptr, Qt::Window), settings_(settings), hosted_(hosted),
      stateTimer_(new QTimer(this)), statuses_(new ServerStatuses(this)),
      model_(new ServerListModel(*statuses_, this)),
      listFilter_(new ServerListFilter(model_, this)),
      query_(new ServerListQuery(*statuses_, this)), joiner_(settings),
      slotWait_(new SlotWait(this)),
      consoles_(std::make_unique<RemoteConsoles>(settings.keyring())),
      quick_connect(named(new QLineEdit(this), "quick_connect")),
      source(named(new QComboBox(this), "source")), filter(named(new QLineEdit(this), "filter")),
      limits_(new GameAndPingFilter(this)),
      hide_empty(named(new QCheckBox(QStringLiteral("Hide empty"), this), "hide_empty")),
      hide_full(named(new QCheckBox(QStringLiteral("Hide full"), this), "hide_full")),
      hide_password(
          named(new QCheckBox(QStringLiteral("Hide with password"), this), "hide_password")),
      only_buddies(named(new QCheckBox(QStringLiteral("Only buddies"), this), "only_buddies")),
      server_list(named(new ServerListView(listFilter_, this), "server_list")),
      refresh(named(new QPushButton(QStringLiteral("Refresh"), this), "refresh")),
      refresh_selected(
          named(new QPushButton(QStringLiteral("Refresh server"), this), "refresh_selected")),
      stop(named(new QPushButton(QStringLiteral("Stop"), this), "stop")),
      join(named(new QPushButton(QStringLiteral("Join"), this), "join")),
      spectate(named(new QPushButton(QStringLiteral("Spectate"), this), "spectate")),
      buddies(named(new QPushButton(QStringLiteral("Buddies..."), this), "buddies")),
      remote_console(
          named(new QPushButton(QStringLiteral("Remote console..."), this), "remote_console")),
      add_server(named(new QPushButton(QStringLiteral("Add by address..."), this), "add_server")),
      favourite(named(new QPushButton(kAddFavourite, this), "favourite")),
      masters(named(new QPushButton(QStringLiteral("Masters..."), this), "masters")),
      player_profile(named(new QPushButton(QStringLiteral("Player..."), this), "player_profile")),
      watch_favourites(
          named(new QCheckBox(QStringLiteral("Watch favourites"), this), "watch_favourites")),
      details_(new ServerDetails(this)), split_(new QSplitter(Qt::Vertical, this)),
      state_(new ServerListState(this)) {
    setObjectName(QStringLiteral("servers_window"));
    setWindowTitle(QStringLiteral("Servers"));
    // Closing this window does not end the program, even when it is the last one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The order is a contract: startRound switches on the index, and the kept view stores it as a
    // number.
    source->addItems({QStringLiteral("Internet"), QStringLiteral("LAN"),
                      QStringLiteral("Favourites"), QStringLiteral("Recent"),
                      QStringLiteral("This computer")});
    source->setAccessibleName(QStringLiteral("Where servers are looked for"));
    quick_connect->setPlaceholderText(QStringLiteral("host:port or quake2:// link, then Enter"));
    quick_connect->setAccessibleName(QStringLiteral("Server to connect to"));
    filter->setPlaceholderText(QStringLiteral("Filter: name, map, game or player"));
    filter->setAccessibleName(QStringLiteral("Filter"));
    buildLayout();
    query_->setQueriesInFlight(settings_.queriesInFlight());

    connectControls();
    addShortcuts();
    // An empty text takes the button's own label when the menu opens, so the favourite entry says
    // whether it adds or removes.
    server_list->setMenu(
        {{join, {}}, {spectate, {}}, {refresh_selected, QStringLiteral("Refresh this server")}},
        {{favourite, {}}, {remote_console, QStringLiteral("Remote console")}});
}

ServersWindow::~ServersWindow() = default;

// True only while the window is active as well, so a server chosen in a window behind others does
// not count as being looked at.
bool ServersWindow::showing(const ServerAddress& address) const {
    return isActiveWindow() && chosen() == address;
}

std::vector<ServerAddress> ServersWindow::waitedServers() const {
    std::vector<ServerAddress> waited;
    if (const auto address = slotWait_->waitedFor()) waited.push_back(*address);
    return waited;
}

void ServersWindow::showWatching(bool watching) {
    watch_favourites->setChecked(watching);
}

void ServersWindow::showWatchWord(const QString& word) {
    watchWord_ = word;
    updateState();
}

void ServersWindow::showServers() {
    if (!viewShown_) { // the view the player left, and the buddies looked for
        viewShown_ = true;
        // showView moves the window only when a kept place falls on a screen. Comparing the
        // geometry before and after tells whether it did; if not, the window is centred below.
        const QRect unplaced = geometry();
        showView({this, source, filter, hide_empty, hide_full, hide_password, only_buddies, limits_,
                  server_list, split_},
                 settings_.serversView(kSources, ServerListModel::ColumnCount));
        model_->setBuddies(settings_.buddies());
        placed_ = geometry() != unplaced; // the kept place
    }
    watch_favourites->setChecked(settings_.watchFavourites()); // the default may have turned
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // Where the player left it: a window never placed by hand is placed anew by the desktop.
    if (isHidden() && place_.isValid()) setGeometry(place_);
    if (isHidden()) {
        if (!placed_) ui::centreInsideScreen(*this); // never placed, nor kept from before
        ui::keepInsideScreen(*this);
    }
    placed_ = true;
    show();
    raise();
    activateWindow();
    // The first showing starts a round by itself, after the kept view has set the source. Later
    // showings keep the list as it is until a refresh. showServer sets the flag beforehand to go
    // without this round.
    if (!shownOnce_) {
        shownOnce_ = true;
        startRound();
    }
}

// Saves whenever the window is hidden, closing included, and so also records the place at which
// showServers puts it back.
void ServersWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    saveView();
}

void ServersWindow::saveView() {
    place_ = geometry();
    settings_.saveServersView(viewOf({this, source, filter, hide_empty, hide_full, hide_password,
                                      only_buddies, limits_, server_list, split_}));
}

// Brings up the window with this one server chosen, listing it first if need be. The order
// matters: the row must exist, and the filter must be told to let it through, before its index can
// be mapped and chosen.
void ServersWindow::showServer(const ServerAddress& address) {
    // Set before showServers, which would otherwise start a round for the whole source on the
    // first opening.
    shownOnce_ = true;
    showServers();
    // Asked again at once: a row listed before (a notice's server) shows what it says now.
    if (model_->find(address))
        query_->askAgain(address);
    else
        query_->addServer(address);
    // Passes marked changes on now instead of up to 100 ms later, so that filter and list work
    // with the row as it stands.
    model_->flush();
    listFilter_->setNamed(address); // shown and chosen whatever the filters say
    // find is dereferenced unchecked: this relies on addServer listing the address before it
    // returns, not when the reply comes.
    const QModelIndex row = listFilter_->mapFromSource(model_->index(*model_->find(address), 0));
    server_list->setCurrentIndex(row);
    server_list->scrollTo(row);
    server_list->setFocus(); // Enter joins it
}

void ServersWindow::sourceChange() {
    startRound();
}

void ServersWindow::refreshClick() {
    startRound();
}

void ServersWindow::refresh_selectedClick() {
    if (const auto address = chosen()) query_->askAgain(*address);
}

void ServersWindow::stopClick() {
    query_->stop();
    updateState();
}

// Begins the list anew from the chosen source. Everything tied to the old round is reset here: the
// server exempted from the filters, the buddies' lines, the details and the flag for the late
// filtering.
void ServersWindow::startRound() {
    // Read before newRound, while the chosen row can still be looked up; chooseAgain picks it once
    // it is listed again. With nothing chosen, a server still waiting to be chosen again stays
    // remembered.
    if (const auto address = chosen()) chooseAgain_ = address;
    listFilter_->setNamed(std::nullopt);
    query_->newRound();
    // Lets updateState apply the filters once more in this round.
    settledFiltered_ = false;
    buddiesCame_.clear();
    details_->showStatus(std::nullopt);
    switch (source->currentIndex()) {
    case Internet:
        query_->askLists(settings_.listSources());
        break;
    case Lan:
        query_->askLan();
        break;
    case Favourites:
        query_->addServers(settings_.favourites());
        break;
    case Recent:
        query_->addServers(settings_.recentServers());
        break;
    case ThisComputer:
        query_->addServers(hosted_.addresses());
        break;
    }
    updateState();
}

void ServersWindow::scheduleState() {
    // A running timer is not started again: with replies coming in without a pause, the state line
    // would otherwise never be brought up to date.
    if (!stateTimer_->isActive()) stateTimer_->start();
}

void ServersWindow::clear_filtersClick() {
    // The blockers silence the text field and the boxes while they change; the call to filtering
    // below then applies all the new values together.
    const QSignalBlocker quiet(filter); // one filtering for all of them
    filter->clear();
    for (QCheckBox* box : {hide_empty, hide_full, hide_password, only_buddies}) {
        const QSignalBlocker quietBox(box);
        box->setChecked(false);
    }
    limits_->setGame({});
    limits_->setMaxPing(0);
    filtering();
    updateState();
}

// The values are matched by position, and four of them are booleans in a row: a changed order
// would still compile and filter by the wrong box.
void ServersWindow::filtering() {
    listFilter_->set({filter->text(), hide_empty->isChecked(), hide_full->isChecked(),
                      hide_password->isChecked(), only_buddies->isChecked(), limits_->maxPing(),
                      limits_->game()});
}

// Expects a server that is listed and has a status, since both are dereferenced unchecked. The row
// number is good only within this call, as rows can be added and removed.
void ServersWindow::serverAnswered(const ServerAddress& shown) {
    if (chosen() == shown) showDetails();
    const int row = *model_->find(shown);
    const auto& status = *model_->row(row).status;
    const QString game = model_->cell(shown, ServerListModel::Game);
    limits_->offerGame(game);
    // A server that names no game counts as playing baseq2. The name is lowered because the model
    // keeps the installation's game folders in lower case.
    readMapsOf(game.isEmpty() ? std::string("baseq2") : ui::fileText(game.toLower()));
    if (slotWait_->waitsFor(shown)) slotWait_->answered(status);
    // The server's address text is the key, so buddies are followed per server. When nobody is
    // reported as come, the rest is skipped.
    const auto came = sightings_.arrived(shown.text(), model_->buddiesOn(row));
    if (came.empty()) return;
    QStringList names;
    for (const std::string& name : came)
        names << ui::fromPlainText(name);
    // One name gives "Ann is playing on Base.", two give "Ann, Bob are playing on Base." All three
    // values go into a single arg call, which fills the places in one pass; with chained calls a
    // name holding "%3" would itself be filled in.
    buddiesCame_ << QStringLiteral("%1 %2 playing on %3.")
                        .arg(names.join(QStringLiteral(", ")),
                             came.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                             model_->cell(shown, ServerListModel::Name));
    if (buddiesCame_.size() > kBuddyLines) buddiesCame_.removeFirst(); // the latest ones
    scheduleState();
}

// Brings all that depends on the chosen server up to date: details, Spectate and the favourite
// button's label. With nothing chosen, or no answer yet, the status is empty, so the details are
// cleared and Spectate is disabled.
void ServersWindow::showDetails() {
    const auto address = chosen();
    const auto status = address ? model_->statusOf(*address) : std::nullopt;
    details_->showStatus(status, model_->buddies());
    spectate->setEnabled(status && servers::takesSpectators(*status));
    favourite->setText(address && settings_.isFavourite(*address) ? kRemoveFavourite
                                                                  : kAddFavourite);
}

// Chooses the server remembered by startRound as soon as its row is listed and passes the filters.
// Each early return keeps the address for a later call; only success forgets it, so that a later
// choice of the player's is not overridden.
void ServersWindow::chooseAgain() {
    if (!chooseAgain_) return;
    const auto at = model_->find(*chooseAgain_);
    if (!at) return;
    const QModelIndex row = listFilter_->mapFromSource(model_->index(*at, 0));
    if (!row.isValid()) return; // filtered out: chosen again once shown
    server_list->setCurrentIndex(row);
    chooseAgain_.reset();
}

// Enter joins only when the filter leaves exactly one server, so there is no doubt which is meant.
// Going through click means that a disabled Join button stays without effect.
void ServersWindow::filterReturn() {
    if (listFilter_->rowCount() != 1) return;
    server_list->setCurrentIndex(listFilter_->index(0, 0));
    join->click();
}

// The list's index belongs to the filter and is mapped to the model's row first; used directly, it
// would name another server as soon as rows are hidden or sorted. An invalid index stays invalid
// through the mapping and gives nullopt.
std::optional<ServerAddress> ServersWindow::chosen() const {
    const QModelIndex current = listFilter_->mapToSource(server_list->currentIndex());
    if (!current.isValid()) return std::nullopt;
    return model_->row(current.row()).address;
}

void ServersWindow::joinClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server to join");
    joinServer(*address, model_->statusOf(*address));
}

// Joins a server named from outside the list. What the list knows of it comes before the status
// passed in, which serves only while the list has no answer.
void ServersWindow::joinShown(const ServerAddress& address,
                              const std::optional<servers::Status>& status) {
    showServer(address);
    const auto known = model_->statusOf(address);
    joinServer(address, known ? known : status);
}

void ServersWindow::joinServer(const ServerAddress& address,
                               const std::optional<servers::Status>& status) {
    // offer dereferences the status below, so this relies on rowText calling a server full only
    // when there is a status.
    const bool full = servers::rowText(address, status).full;
    // Runs before the player is offered a wait or asked for a password. Its result is not used, so
    // it can stop the join only by throwing.
    if (full || (status && servers::needsPassword(*status))) joiner_.checkCanJoin(status);
    if (full) {
        slotWait_->offer(address, *status, settings_.slotWaitMinutes());
        return;
    }
    // nullopt ends the join here, while an empty password is a value like any other and goes on to
    // joinNow.
    const auto password = ServerJoiner::askPassword(address, status);
    if (password) joinNow(address, status, *password);
}

void ServersWindow::joinNow(const ServerAddress& address,
                            const std::optional<servers::Status>& status,
                            const std::string& password,
                            const std::optional<std::string>& spectatorPassword) {
    // An empty line means that there is nothing to tell, and the state line keeps what it shows.
    if (const QString line = joiner_.join(address, status, password, spectatorPassword);
        !line.isEmpty())
        note(line);
}

// Asks the one server without choosing its row or raising the window, unlike showServer, so a wait
// does not disturb what the player is doing.
void ServersWindow::askForSlot(const ServerAddress& address) {
    if (model_->find(address))
        query_->askAgain(address);
    else
        query_->addServer(address); // listed again after a refresh
}

// The password comes with the call, so nothing is asked before the join; the window is shown and
// the alert raised first, so that the player notices.
void ServersWindow::takeSlot(const ServerAddress& address, const std::string& password) {
    showServers();
    QApplication::alert(this);
    joinNow(address, model_->statusOf(address), password);
}

void ServersWindow::quick_connectReturn() {
    const auto typed = servers::readTypedServer(ui::fileText(quick_connect->text()));
    if (!typed.address) throw core::Error(typed.problem);
    // The first Enter lists and chooses the server, and the second finds it chosen and joins. The
    // typed address is known to be present here, so an empty choice cannot match it.
    if (chosen() == typed.address) { // asked and chosen already: the second Enter joins
        join->click();
        return;
    }
    showServer(*typed.address);
}

void ServersWindow::add_serverClick() {
    const auto typed = ui::Application::instance().askText(
        QStringLiteral("The favourite's address: a host name, an IPv4 address or an IPv6 address "
                       "in brackets, and :port when it is not 27910"),
        {});
    // A cancelled box and a blank text both end quietly; other text must read as an address or
    // raises an error.
    if (!typed || typed->trimmed().isEmpty()) return;
    const auto address = servers::readAddress(typed->trimmed().toStdString());
    if (!address)
        throw core::Error("\"" + typed->trimmed().toStdString() + "\" is not a server address");
    settings_.changeFavourite(*address, true);
    // Lists the new favourite at once whatever the source is, without a new round.
    query_->addServer(*address);
}

void ServersWindow::favouriteClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server first");
    settings_.changeFavourite(*address, !settings_.isFavourite(*address));
    showDetails();
}

void ServersWindow::spectateClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server to spectate");
    const auto status = model_->statusOf(*address);
    // Checked again although the button is disabled for such servers, because its state dates from
    // the last showDetails.
    if (!status || !servers::takesSpectators(*status))
        throw core::Error("This server takes no spectators");
    joiner_.checkCanJoin(status);
    const auto password = ServerJoiner::askSpectatorPassword(*address, *status);
    // The spectator password travels in its own argument, and the ordinary one is left empty.
    if (password) joinNow(*address, status, {}, password);
}

void ServersWindow::buddiesClick() {
    BuddiesDialog dialog(model_->buddies(), ui::Application::instance().boxOwner());
    if (dialog.exec() != QDialog::Accepted) return;
    settings_.saveBuddies(dialog.buddies());
    // Read back from the settings, so that the model looks for the buddies as they were saved.
    // This comes before filtering, because "Only buddies" goes by the counts that setBuddies
    // renews.
    model_->setBuddies(settings_.buddies());
    filtering();
    showDetails();
}

void ServersWindow::player_profileClick() {
    PlayerProfileDialog::edit(settings_);
}

void ServersWindow::watch_favouritesClick() {
    emit watchingChosen(watch_favourites->isChecked());
}

void ServersWindow::remote_consoleClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server first");
    // A server Tarnwick started here: its Server window has its console and knows its password.
    if (hosted_.open(*address)) return;
    consoles_->open(*address, model_->cell(*address, ServerListModel::Name));
}

void ServersWindow::mastersClick() {
    MastersDialog dialog(settings_.listSources(), settings_.queriesInFlight(),
                         ui::Application::instance().boxOwner());
    if (dialog.exec() != QDialog::Accepted) return;
    // Changed lists are not asked here: startRound reads them from the settings, so they count
    // from the next Internet round. The number of queries in flight is handed to the running query
    // below.
    settings_.saveListSources(dialog.entries());
    settings_.saveQueriesInFlight(dialog.queriesInFlight());
    query_->setQueriesInFlight(settings_.queriesInFlight());
}

void ServersWindow::note(const QString& line) {
    state_->note(line);
}

// Composes the state line from the round's progress and whatever else is to be told, replacing any
// line set by note. With 45 of 120 rows passing the filters, "45 of 120 shown." comes first after
// the counts, then the buddies who came, then the watch.
void ServersWindow::updateState() {
    const ServerListQuery::Progress progress = query_->progress();
    QStringList more = buddiesCame_;
    const int listed = model_->rowCount(), shown = listFilter_->rowCount();
    if (shown < listed) more.prepend(QStringLiteral("%1 of %2 shown.").arg(shown).arg(listed));
    state_->offerClearFilters(shown < listed);
    if (!watchWord_.isEmpty()) more << QStringLiteral("Watch: %1.").arg(watchWord_);
    state_->showProgress(progress, more.join(QLatin1Char(' ')));
    stop->setEnabled(progress.asking > 0 || progress.listsPending);
    // Rows stay put while replies come in; once none is asked, the filters are applied again
    // (a row listed before its ping and game were known).
    if (progress.asking == 0 && !settledFiltered_) {
        // Set before filtering, so that a call leading back here would not filter again.
        settledFiltered_ = true;
        filtering();
    }
}

namespace {
// The Quake 2 folder as the engine that joins plays `game` (read off the window thread: the
// engines are looked for on disk).
core::quake2::Installation joiningInstallation(const std::string& folder, const std::string& game) {
    // When no engine is found a default one stands in, so the folder is looked at all the same.
    return {folder,
            core::engines::clientEngine(core::engines::enginesFor(folder))
                .value_or(core::engines::Engine{}),
            game};
}
// Caps the set of game names, which come from servers' replies and could otherwise grow without
// limit until the base maps are read.
constexpr std::size_t kMostGamesSeen = 4096;
} // namespace

// Sees to it that a game's own maps are read once. Until the base maps are in, it only collects
// the names, and the first call starts that reading; readBaseMaps then passes the collected names
// through here again.
void ServersWindow::readMapsOf(const std::string& game) {
    if (baseMaps_ != BaseMaps::Read) {
        if (gamesSeen_.size() < kMostGamesSeen) gamesSeen_.insert(game);
        if (baseMaps_ == BaseMaps::NotAsked) readBaseMaps();
        return;
    }
    // The insertion stands last on purpose: only a game that has a folder is noted as asked. It is
    // noted before the reading starts, so further replies start no second one, and a failed
    // reading is not repeated.
    if (game == "baseq2" || !model_->hasGameFolder(game) || !mapsAsked_.insert(game).second) return;
    ui::runThenCallback(
        this,
        [folder = mapsFolder_, game] {
            // Runs off the window thread, so it works on copies of the folder and game and leaves
            // the window's members alone.
            return core::quake2::gameOwnMaps(joiningInstallation(folder, game));
        },
        [this, game](const std::optional<std::set<std::string>>& maps) {
            if (maps) model_->setGameMaps(game, *maps);
        });
}

void ServersWindow::readBaseMaps() {
    QString folder;
    settings_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, folder);
    // The state stays NotAsked without a folder, so a later reply tries again once one has been
    // set.
    if (folder.isEmpty()) return;
    // Set before the work starts; replies arriving meanwhile collect their games instead of
    // starting a second reading.
    baseMaps_ = BaseMaps::Reading;
    mapsFolder_ = ui::pathText(folder); // the game folders' maps are read there too
    ui::runThenCallback(
        this,
        [folder = mapsFolder_] {
            return core::quake2::baseMaps(joiningInstallation(folder, "baseq2"));
        },
        [this](const std::optional<core::maps::BaseMaps>& maps) {
            // Counts as read even after a failure, which is therefore not tried again. It must
            // also come before the loop below, where readMapsOf would otherwise just collect the
            // names again.
            baseMaps_ = BaseMaps::Read;
            if (!maps || !maps->readable) return; // no marks: the installation cannot be read
            model_->setBaseMaps(maps->names, maps->games);
            // Taken out of the member before the loop. setBaseMaps has to come first, as
            // readMapsOf asks the model which games have a folder.
            for (const std::string& game : std::exchange(gamesSeen_, {}))
                readMapsOf(game);
        });
}
