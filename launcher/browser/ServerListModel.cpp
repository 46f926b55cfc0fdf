/*
 * Presents the rows of a ServerStatuses store as a table, keeping beside them a list of ready-made
 * texts, shown_, in which entry i always belongs to the store's row i. The store's signals keep
 * the two in step: a removal or a clearing is announced to the views before the store changes and
 * completed after it. Changed rows are gathered into one range and told together by a timer
 * through flush(). The setters for maps and buddies work out only their own part of each row again
 * and tell the views at once.
 */
#include "browser/ServerListModel.h"

#include "core/servers/buddies.h"
#include "core/servers/row_text.h"

#include "core/ascii.h"
#include "ui/artwork.h"
#include "ui/text.h"

#include <QGuiApplication>
#include <QPalette>

#include <climits>

namespace servers = core::servers;
using servers::ServerAddress;

// Returns the note for a map the installation lacks, or an empty string for no mark. Whatever
// cannot be judged yet gets no mark: a server without a status, an empty map name, or base maps
// that have not been set. Names are looked up in lower case, so the sets given to the setters must
// hold lower-case names.
QString ServerListModel::mapMarkOf(const servers::RowText& row,
                                   const std::optional<servers::Status>& status) const {
    if (!status || row.map.empty() || !baseMaps_) return {};
    const std::string map = core::ascii::lower(row.map);
    const std::string game = core::ascii::lower(row.game);
    if (baseMaps_->contains(map)) return {};
    // A game the installation has a folder for: its own maps too, once they are read.
    if (!game.empty() && game != "baseq2" && installedGames_.contains(game)) {
        // While an installed game's own maps have not been set, its servers get no mark. Once they
        // are, a map found neither there nor among the base maps is marked. A game that is not
        // installed is judged by the base maps alone.
        const auto own = gameMaps_.find(game);
        if (own == gameMaps_.end() || own->second.contains(map)) return {};
    }
    return status->rule("allow_download") == "1"
               ? QStringLiteral("map not installed: the game will download it")
               : QStringLiteral("map not installed");
}

// Works out everything a row shows in one go, so that painting, sorting and filtering read
// finished texts. The values are matched to the members of Shown by position, so a member added or
// moved there must be added or moved here too. The last three are lower-case sort keys, and the
// game's key also picks the rows in markAgain().
ServerListModel::Shown
ServerListModel::shownOf(const ServerAddress& address,
                         const std::optional<servers::Status>& status) const {
    const servers::RowText row = servers::rowText(address, status);
    return {ui::fromPlainText(row.name),
            ui::fromPlainText(row.map),
            ui::fromPlainText(row.game),
            ui::fromPlainText(row.players),
            ui::fromPlainText(row.search),
            row.playerCount,
            row.most,
            row.full,
            row.password,
            row.spectatorPassword,
            status && !buddyNames_.empty() ? servers::buddiesPlaying(*status, buddyNames_)
                                           : std::vector<std::string>{},
            mapMarkOf(row, status),
            ui::fromPlainText(row.name).toLower(),
            ui::fromPlainText(row.map).toLower(),
            ui::fromPlainText(row.game).toLower()};
}

void ServerListModel::setBaseMaps(std::set<std::string> maps, std::set<std::string> games) {
    baseMaps_ = std::move(maps);
    installedGames_ = std::move(games);
    // No game given means every row, since the base maps count for all games.
    markAgain(std::nullopt);
}

void ServerListModel::setGameMaps(const std::string& game, std::set<std::string> maps) {
    gameMaps_[game] = std::move(maps);
    markAgain(game);
}

// Works out the map marks again, for one game or for all. The game is compared with the lower-case
// gameKey, so it must be given in lower case. Rows without a status are passed over, as they have
// no mark.
void ServerListModel::markAgain(const std::optional<std::string>& game) {
    for (std::size_t at = 0; at < shown_.size(); ++at) {
        const Row& row = statuses_.entry(static_cast<int>(at));
        if (row.status && (!game || shown_[at].gameKey == QString::fromStdString(*game)))
            shown_[at].mapMark = mapMarkOf(servers::rowText(row.address, row.status), row.status);
    }
    // The whole Map column is told in one signal, including rows whose mark stayed the same. An
    // empty table has no last row to name, hence the test.
    if (!shown_.empty()) emit dataChanged(index(0, Map), index(size() - 1, Map));
}

// Counts the buddies again in each row that has a status; the others have none to count. Rows that
// come or change later use the names kept here, through shownOf().
void ServerListModel::setBuddies(std::vector<std::string> buddies) {
    buddyNames_ = std::move(buddies);
    for (std::size_t at = 0; at < shown_.size(); ++at)
        if (const Row& row = statuses_.entry(static_cast<int>(at)); row.status)
            shown_[at].buddies = servers::buddiesPlaying(*row.status, buddyNames_);
    if (!shown_.empty()) emit dataChanged(index(0, 0), index(size() - 1, ColumnCount - 1));
}

ServerListModel::ServerListModel(ServerStatuses& statuses, QObject* parent)
    : QAbstractTableModel(parent), statuses_(statuses) {
    // The timer runs once for each batch: the first marked row starts it, and rows marked before
    // it fires are told together.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &ServerListModel::flush);
    connect(&statuses_, &ServerStatuses::added, this, &ServerListModel::added);
    connect(&statuses_, &ServerStatuses::aboutToRemove, this, [this](int row) {
        // Marked row numbers are those from before the removal, so they must be told first;
        // afterwards the rows below have moved up by one. removed() then ends what is begun here.
        flush();
        beginRemoveRows({}, row, row);
    });
    connect(&statuses_, &ServerStatuses::removed, this, &ServerListModel::removed);
    // The reset begins while the old rows still exist and ends in cleared(), as Qt's models
    // require.
    connect(&statuses_, &ServerStatuses::aboutToClear, this, [this] { beginResetModel(); });
    connect(&statuses_, &ServerStatuses::cleared, this, &ServerListModel::cleared);
    connect(&statuses_, &ServerStatuses::statusChanged, this, &ServerListModel::statusChanged);
    connect(&statuses_, &ServerStatuses::statesChanged, this, &ServerListModel::statesChanged);
    added(0, statuses_.size() - 1); // what the store holds already
}

void ServerListModel::added(int first, int last) {
    // An empty store makes the constructor pass 0 and -1, and nothing is inserted.
    if (last < first) return;
    beginInsertRows({}, first, last);
    // New texts go on the end, so the store must add its rows at the end too; otherwise shown_
    // would no longer match it.
    for (int at = first; at <= last; ++at)
        shown_.push_back(shownOf(statuses_.entry(at).address, statuses_.entry(at).status));
    endInsertRows();
}

void ServerListModel::removed(int row) {
    shown_.erase(shown_.begin() + row);
    endRemoveRows();
}

void ServerListModel::cleared() {
    shown_.clear();
    // Pending marks are dropped rather than told: their rows are gone, and the reset makes the
    // views read everything again.
    firstMarked_ = lastMarked_ = -1;
    flushTimer_.stop();
    endResetModel();
}

// The row's texts are renewed at once, while the views hear of it with the next flush.
void ServerListModel::statusChanged(int row) {
    const Row& changed = statuses_.entry(row);
    shown_[static_cast<std::size_t>(row)] = shownOf(changed.address, changed.status);
    mark(row);
}

void ServerListModel::statesChanged(int first, int last) {
    // A single row waits for the timer like any other change; a longer range is told without
    // delay.
    if (first == last) return mark(first);
    if (last < first) return;
    markAll(); // every row stopped: told at once
    flush();
}

// Widens the pending range to the whole table. It does not start the timer, so the caller has to
// flush.
void ServerListModel::markAll() {
    if (shown_.empty()) return;
    firstMarked_ = 0;
    lastMarked_ = size() - 1;
}

void ServerListModel::mark(int row) {
    // -1 means that nothing is marked. Marking 7 and then 3 gives the range 3 to 7, and the rows
    // between are told as well.
    firstMarked_ = firstMarked_ < 0 ? row : std::min(firstMarked_, row);
    lastMarked_ = std::max(lastMarked_, row);
    // A running timer is not started again, so a steady stream of replies cannot keep putting the
    // update off.
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void ServerListModel::flush() {
    flushTimer_.stop();
    if (firstMarked_ < 0) return;
    const int first = firstMarked_, last = std::min(lastMarked_, size() - 1);
    // The marks are reset before the signal goes out, so that a row marked by a slot it calls is
    // kept for the next flush.
    firstMarked_ = lastMarked_ = -1;
    if (first <= last) emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

QString ServerListModel::cell(const ServerAddress& address, Column column) const {
    const auto row = find(address);
    // A server that is not in the list gives an empty text.
    return row ? cell(static_cast<std::size_t>(*row), column) : QString();
}

QString ServerListModel::cell(std::size_t at, int column) const {
    const Row& row = statuses_.entry(static_cast<int>(at));
    const Shown& shown = shown_[at];
    switch (column) {
    case Name:
        return shown.name;
    case Map:
        return shown.map;
    case Game:
        return shown.game;
    case Players:
        return shown.players;
    case Ping:
        // The state is looked at before the ping, so a row with no answer says so even if it holds
        // a ping. A negative ping leaves the cell blank.
        if (row.state == State::NoAnswer) return QStringLiteral("no answer");
        if (row.state == State::NotFound) return QStringLiteral("not found");
        return row.ping >= 0 ? QString::number(row.ping) : QString();
    case Buddies:
        return shown.buddies.empty() ? QString() : QString::number(shown.buddies.size());
    case Password:
        // A password for playing outranks one for spectators, so a server with both shows "yes".
        if (shown.password) return QStringLiteral("yes");
        return shown.spectatorPassword ? QStringLiteral("spectators") : QString();
    case Address:
        return ui::fromPlainText(row.address.text());
    default:
        return {};
    }
}

// Numbers are returned as numbers, because as text "10" would sort before "9". Texts use the
// lower-case keys made in shownOf(), so that case does not matter.
QVariant ServerListModel::sortKey(std::size_t at, int column) const {
    const Row& row = statuses_.entry(static_cast<int>(at));
    const Shown& shown = shown_[at];
    switch (column) {
    case Players:
        return shown.playerCount;
    case Ping:
        // Servers without a usable ping get the largest int, which places them after all others in
        // ascending order.
        return row.ping >= 0 && row.state != State::NoAnswer ? row.ping : INT_MAX;
    case Password:
        return shown.password ? 2 : shown.spectatorPassword ? 1 : 0;
    case Buddies:
        return static_cast<int>(shown.buddies.size());
    case Name:
        return shown.nameKey;
    case Map:
        return shown.mapKey;
    case Game:
        return shown.gameKey;
    default:
        return cell(at, column).toLower();
    }
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : size();
}

int ServerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    const auto at = static_cast<std::size_t>(index.row());
    const Shown& shown = shown_[at];
    switch (role) {
    case Qt::DisplayRole:
        return cell(at, index.column());
    case Qt::ForegroundRole:
        // Servers without a status are greyed. The palette is read at each call, so a change of
        // colours is followed.
        return statuses_.entry(static_cast<int>(at)).status
                   ? QGuiApplication::palette().color(QPalette::Text)
                   : QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    case SortRole:
        return sortKey(at, index.column());
    case SearchRole:
        return shown.search;
    case PlayersRole:
        return shown.playerCount;
    case FullRole:
        return shown.full;
    case PasswordRole:
        return shown.password;
    case BuddiesRole:
        return static_cast<int>(shown.buddies.size());
    // No answer reads as -1 whatever ping the row holds, and ServerListFilter hides negative pings
    // while a limit is set.
    case PingRole:
        return statuses_.entry(static_cast<int>(at)).state == State::NoAnswer
                   ? -1
                   : statuses_.entry(static_cast<int>(at)).ping;
    case GameRole:
        return shown.game;
    case Qt::ToolTipRole:
        // The note and the warning sign appear in the Map column alone, and both depend on mapMark
        // being set.
        if (index.column() == Map && !shown.mapMark.isEmpty()) return shown.mapMark;
        return {};
    case Qt::DecorationRole:
        if (index.column() == Map && !shown.mapMark.isEmpty()) return ui::artwork::warningGlyph();
        return {};
    default:
        return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The section indexes this array directly, so the names must stand in the order of the Column
    // values, one for each.
    static const char* const names[] = {"Name",    "Map",  "Game",     "Players",
                                        "Buddies", "Ping", "Password", "Address"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}
