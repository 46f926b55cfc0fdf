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

QString ServerListModel::mapMarkOf(const servers::RowText& row,
                                   const std::optional<servers::Status>& status) const {
    if (!status || row.map.empty() || !baseMaps_) return {};
    const std::string map = core::ascii::lower(row.map);
    const std::string game = core::ascii::lower(row.game);
    if (baseMaps_->contains(map)) return {};
    // A game the installation has a folder for: its own maps too, once they are read.
    if (!game.empty() && game != "baseq2" && installedGames_.contains(game)) {
        const auto own = gameMaps_.find(game);
        if (own == gameMaps_.end() || own->second.contains(map)) return {};
    }
    return status->rule("allow_download") == "1"
               ? QStringLiteral("map not installed: the game will download it")
               : QStringLiteral("map not installed");
}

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
    markAgain(std::nullopt);
}

void ServerListModel::setGameMaps(const std::string& game, std::set<std::string> maps) {
    gameMaps_[game] = std::move(maps);
    markAgain(game);
}

void ServerListModel::markAgain(const std::optional<std::string>& game) {
    for (std::size_t at = 0; at < rows_.size(); ++at)
        if (rows_[at].status && (!game || shown_[at].gameKey == QString::fromStdString(*game)))
            shown_[at].mapMark =
                mapMarkOf(servers::rowText(rows_[at].address, rows_[at].status), rows_[at].status);
    if (!rows_.empty()) emit dataChanged(index(0, Map), index(size() - 1, Map));
}

void ServerListModel::setBuddies(std::vector<std::string> buddies) {
    buddyNames_ = std::move(buddies);
    for (std::size_t at = 0; at < rows_.size(); ++at)
        if (rows_[at].status)
            shown_[at].buddies = servers::buddiesPlaying(*rows_[at].status, buddyNames_);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(size() - 1, ColumnCount - 1));
}

ServerListModel::ServerListModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &ServerListModel::flush);
}

std::vector<int> ServerListModel::add(const std::vector<ServerAddress>& addresses) {
    std::vector<int> rows;
    std::vector<ServerAddress> fresh;
    for (const ServerAddress& address : addresses) {
        if (const auto found = find(address)) {
            rows.push_back(*found);
            continue;
        }
        const int row = size() + static_cast<int>(fresh.size());
        index_.emplace(address, row);
        rows.push_back(row);
        fresh.push_back(address);
    }
    if (fresh.empty()) return rows;
    beginInsertRows({}, size(), size() + static_cast<int>(fresh.size()) - 1);
    for (ServerAddress& address : fresh) {
        shown_.push_back(shownOf(address, std::nullopt));
        rows_.push_back({std::move(address), std::nullopt, State::Asking, -1});
    }
    endInsertRows();
    return rows;
}

void ServerListModel::remove(int row) {
    flush();
    beginRemoveRows({}, row, row);
    index_.erase(rows_[static_cast<std::size_t>(row)].address);
    rows_.erase(rows_.begin() + row);
    shown_.erase(shown_.begin() + row);
    for (auto& [address, at] : index_)
        if (at > row) --at;
    endRemoveRows();
}

void ServerListModel::clear() {
    beginResetModel();
    rows_.clear();
    shown_.clear();
    index_.clear();
    firstMarked_ = lastMarked_ = -1;
    flushTimer_.stop();
    endResetModel();
}

std::optional<int> ServerListModel::find(const ServerAddress& address) const {
    const auto found = index_.find(address);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

void ServerListModel::setStatus(int row, servers::Status status, int ping) {
    const auto at = static_cast<std::size_t>(row);
    rows_[at].status = std::move(status);
    shown_[at] = shownOf(rows_[at].address, rows_[at].status);
    rows_[at].state = State::Answered;
    if (ping >= 0) rows_[at].ping = ping;
    mark(row);
}

void ServerListModel::setState(int row, State state) {
    Row& changed = rows_[static_cast<std::size_t>(row)];
    if (changed.status && state != State::Answered) return; // what it said stays
    changed.state = state;
    mark(row);
}

void ServerListModel::setAddress(int row, const ServerAddress& address) {
    Row& changed = rows_[static_cast<std::size_t>(row)];
    index_.erase(changed.address);
    index_.emplace(address, row);
    changed.address = address;
    if (!changed.status) shown_[static_cast<std::size_t>(row)] = shownOf(address, std::nullopt);
    mark(row);
}

void ServerListModel::stopAsking() {
    bool any = false;
    for (Row& row : rows_)
        if (row.state == State::Asking) {
            row.state = State::Stopped;
            any = true;
        }
    if (any && !rows_.empty()) {
        firstMarked_ = 0;
        lastMarked_ = size() - 1;
        flush();
    }
}

void ServerListModel::mark(int row) {
    firstMarked_ = firstMarked_ < 0 ? row : std::min(firstMarked_, row);
    lastMarked_ = std::max(lastMarked_, row);
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void ServerListModel::flush() {
    flushTimer_.stop();
    if (firstMarked_ < 0) return;
    const int first = firstMarked_, last = std::min(lastMarked_, size() - 1);
    firstMarked_ = lastMarked_ = -1;
    if (first <= last) emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

QString ServerListModel::cell(const ServerAddress& address, Column column) const {
    const auto row = find(address);
    return row ? cell(static_cast<std::size_t>(*row), column) : QString();
}

QString ServerListModel::cell(std::size_t at, int column) const {
    const Row& row = rows_[at];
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
        if (row.state == State::NoAnswer) return QStringLiteral("no answer");
        if (row.state == State::NotFound) return QStringLiteral("not found");
        return row.ping >= 0 ? QString::number(row.ping) : QString();
    case Buddies:
        return shown.buddies.empty() ? QString() : QString::number(shown.buddies.size());
    case Password:
        if (shown.password) return QStringLiteral("yes");
        return shown.spectatorPassword ? QStringLiteral("spectators") : QString();
    case Address:
        return ui::fromPlainText(row.address.text());
    default:
        return {};
    }
}

QVariant ServerListModel::sortKey(std::size_t at, int column) const {
    const Row& row = rows_[at];
    const Shown& shown = shown_[at];
    switch (column) {
    case Players:
        return shown.playerCount;
    case Ping:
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
        return rows_[at].status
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
    case PingRole:
        return rows_[at].state == State::NoAnswer ? -1 : rows_[at].ping;
    case GameRole:
        return shown.game;
    case Qt::ToolTipRole:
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
    static const char* const names[] = {"Name",    "Map",  "Game",     "Players",
                                        "Buddies", "Ping", "Password", "Address"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}
