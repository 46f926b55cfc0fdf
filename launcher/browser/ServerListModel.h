#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/row_text.h"
#include "core/servers/status.h"
#endif

#include <QAbstractTableModel>
#include <QTimer>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

/**
 * The servers a Servers window lists, one typed row a server. Rows change as replies come in,
 * thousands a second: a change marks its row, and the view hears of all marked rows at once,
 * every kFlushMs, so that neither the view nor its proxy works per reply.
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
    enum class State { Asking, Answered, NoAnswer, NotFound, Stopped };
    struct Row {
        core::servers::ServerAddress address; ///< as the list or the player gave it
        std::optional<core::servers::Status> status;
        State state = State::Asking;
        int ping = -1;
    };
    static constexpr int kFlushMs = 100;

    explicit ServerListModel(QObject* parent = nullptr);

    /** Adds the servers not listed yet, in one insertion; the rows of all of them. */
    std::vector<int> add(const std::vector<core::servers::ServerAddress>& addresses);
    int add(const core::servers::ServerAddress& address) {
        return add(std::vector{address}).front();
    }
    /** Removes a row; the rows after it move up by one. */
    void remove(int row);
    void clear();

    std::optional<int> find(const core::servers::ServerAddress& address) const;
    /** What a listed server last said; nullopt when it is not listed or has not answered. */
    std::optional<core::servers::Status>
    statusOf(const core::servers::ServerAddress& address) const {
        const auto at = find(address);
        return at ? row(*at).status : std::nullopt;
    }
    const Row& row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int size() const { return static_cast<int>(rows_.size()); }

    void setStatus(int row, core::servers::Status status, int ping);
    void setState(int row, State state);
    /** Shows the row under another address (a name the player gave for the same server). */
    void setAddress(int row, const core::servers::ServerAddress& address);
    /** Every row still asked is stopped. */
    void stopAsking();

    /**
     * The maps this installation has for `game` (lower case): rows of that game whose map is
     * not among them are marked "map not installed".
     */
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

    std::vector<std::string> buddyNames_;
    std::optional<std::set<std::string>> baseMaps_;         ///< baseq2's; none: not read yet
    std::set<std::string> installedGames_;                  ///< the game folders it has
    std::map<std::string, std::set<std::string>> gameMaps_; ///< their own maps, once read
    /** Marks again the rows that play `game`; every row for none. */
    void markAgain(const std::optional<std::string>& game);
    std::vector<Row> rows_;
    std::vector<Shown> shown_;
    std::map<core::servers::ServerAddress, int> index_;
    int firstMarked_ = -1, lastMarked_ = -1;
    QTimer flushTimer_;
};
