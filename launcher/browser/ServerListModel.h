#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/row_text.h"
#include "core/servers/status.h"
#endif

#include "statuses/ServerStatuses.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

/**
 * The servers a Servers window lists, one typed row for each entry of a store of statuses, in
 * its order. Rows change as replies come in, thousands a second: a change marks its row, and
 * the view hears of all marked rows at once, every kFlushMs, so that neither the view nor its
 * proxy works per reply.
 */
class ServerListModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerListModel)
  public:
    enum Column { Name, Map, Game, Players, Buddies, Ping, Password, Address, ColumnCount };
    enum Role {
        SortRole = Qt::UserRole + 1,
        SearchRole,  ///< name, map, game and players, lower case
        PlayersRole, ///< -1 until it answered
        FullRole,    ///< every slot taken
        PasswordRole,
        BuddiesRole, ///< how many buddies play there
        PingRole,    ///< -1 while unknown
        GameRole,    ///< the game (mod) it plays, as listed
    };
    using State = ServerStatuses::State;
    using Row = ServerStatuses::Entry;
    static constexpr int kFlushMs = 100;

    /** Shows `statuses`, which outlives the model. */
    explicit ServerListModel(ServerStatuses& statuses, QObject* parent = nullptr);

    std::optional<int> find(const core::servers::ServerAddress& address) const {
        return statuses_.find(address);
    }
    /** What a listed server last said; nullopt when it is not listed or has not answered. */
    std::optional<core::servers::Status>
    statusOf(const core::servers::ServerAddress& address) const {
        return statuses_.statusOf(address);
    }
    const Row& row(int row) const { return statuses_.entry(row); }
    int size() const { return static_cast<int>(shown_.size()); }

    /**
     * The installation's maps that rows are marked by: baseq2's, which every game falls back
     * to, and the game folders it has (lower case), whose own maps come by setGameMaps.
     */
    void setBaseMaps(std::set<std::string> maps, std::set<std::string> games);
    void setGameMaps(const std::string& game, std::set<std::string> maps);
    /** Whether the installation has a folder of its own for the game (lower case). */
    bool hasGameFolder(const std::string& game) const { return installedGames_.contains(game); }

    /** The buddies looked for (names or patterns); every row's count follows. */
    void setBuddies(std::vector<std::string> buddies);
    const std::vector<std::string>& buddies() const { return buddyNames_; }
    /** The buddies playing on a row's server, as plain text. */
    const std::vector<std::string>& buddiesOn(int row) const {
        return shown_[static_cast<std::size_t>(row)].buddies;
    }

    /** A server's cell as shown; empty when the server is not listed. */
    QString cell(const core::servers::ServerAddress& address, Column column) const;
    /** Tells the view of the marked rows now rather than at the next flush. */
    void flush();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    /** What a row shows, made once when its status arrives. */
    struct Shown {
        QString name, map, game, players, search;
        int playerCount = -1;
        int most = 0;
        bool full = false;
        bool password = false;
        bool spectatorPassword = false;
        std::vector<std::string> buddies;
        QString mapMark;                  ///< why the map is marked; empty: installed, or not known
        QString nameKey, mapKey, gameKey; ///< lower case, made once, for sorting 10,000 rows
    };
    Shown shownOf(const core::servers::ServerAddress& address,
                  const std::optional<core::servers::Status>& status) const;
    /** Why a row's map is marked; empty while it is installed or the maps are not known. */
    QString mapMarkOf(const core::servers::RowText& row,
                      const std::optional<core::servers::Status>& status) const;
    QString cell(std::size_t row, int column) const;
    QVariant sortKey(std::size_t row, int column) const;
    void mark(int row);
    void markAll();
    // What the store tells: rows added, removed, cleared, changed.
    void added(int first, int last);
    void removed(int row);
    void cleared();
    void statusChanged(int row);
    void statesChanged(int first, int last);

    std::vector<std::string> buddyNames_;
    std::optional<std::set<std::string>> baseMaps_;         ///< baseq2's; none: not read yet
    std::set<std::string> installedGames_;                  ///< the game folders it has
    std::map<std::string, std::set<std::string>> gameMaps_; ///< their own maps, once read
    /** Marks again the rows that play `game`; every row for none. */
    void markAgain(const std::optional<std::string>& game);
    ServerStatuses& statuses_;
    std::vector<Shown> shown_; ///< one a row, as the model has told its views of them
    int firstMarked_ = -1, lastMarked_ = -1;
    QTimer flushTimer_;
};
