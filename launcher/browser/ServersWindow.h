#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/quake2/engines.h"
#include "core/servers/address.h"
#include "core/servers/buddies.h"
#include "core/servers/status.h"
#endif

#include "browser/ServerListModel.h"
#include "joining/ServerJoiner.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class GameAndPingFilter;
class HostedServers;
class LauncherSettings;
class QCheckBox;
class RemoteConsoles;
class QSplitter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;
class QTreeWidget;
class ServerDetails;
class ServerListFilter;
class ServerListState;
class ServerListView;
class ServerListQuery;
class ServerStatuses;
class SlotWait;

/**
 * Finds servers and joins them: from the master servers and public lists (Internet), by
 * broadcast (LAN), the player's favourites and the servers joined last (Recent). A ServerListQuery
 * asks them into the list's model, which a ServerListFilter sorts and filters for the view.
 * Everything servers send is shown as plain text.
 */
class ServersWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServersWindow)
  public:
    enum Source { Internet, Lan, Favourites, Recent, ThisComputer };
    /** `hosted` gives the "This computer" source and the Server windows of its servers. */
    ServersWindow(LauncherSettings& settings, HostedServers& hosted);
    ~ServersWindow() override;

    /** Shows the window and, the first time, asks its source. */
    void showServers();
    /** Shows the window with the server chosen and asked; a link joins only on Join. */
    void showServer(const core::servers::ServerAddress& address);

    void sourceChange();
    void refreshClick();
    void refresh_selectedClick();
    void stopClick();
    void joinClick();
    /**
     * Shows `address` and joins it as Join does (a password asked, a full server's wait
     * offered), with `status` where the window has heard nothing of it yet.
     */
    void joinShown(const core::servers::ServerAddress& address,
                   const std::optional<core::servers::Status>& status);
    /** Joins the chosen server as a spectator. */
    void spectateClick();
    void buddiesClick();
    /** Opens the chosen server's remote console. */
    void remote_consoleClick();
    /** Asks the typed server (or link) and chooses its row; Enter again joins it. */
    void quick_connectReturn();
    void add_serverClick();
    void favouriteClick();
    void mastersClick();
    /** Edits the player's profile, which every join sets. */
    void player_profileClick();
    void watch_favouritesClick();

    /** The server chosen in the list; nullopt when none. */
    std::optional<core::servers::ServerAddress> chosen() const;
    /** The wait for a free slot, shown while it runs. */
    const SlotWait& slotWait() const { return *slotWait_; }
    /** The listed servers, as the view shows them. */
    const ServerListModel& model() const { return *model_; }

    /** Whether the window is the active one and has `address` chosen. */
    bool showing(const core::servers::ServerAddress& address) const;
    /** The servers waited on for a free slot: none, or the one. */
    std::vector<core::servers::ServerAddress> waitedServers() const;
    /** Shows whether the player's servers are watched, in the box that turns the watch. */
    void showWatching(bool watching);
    /** What the watch told last, for the state line. */
    void showWatchWord(const QString& word);

    /** Keeps the view (source, filters, sort, columns, place) for the next start. */
    void saveView();
    /** Clears the filter line, the hide boxes, the game and the highest ping. */
    void clear_filtersClick();

  signals:
    /** The player turned the watch on or off in this window. */
    void watchingChosen(bool watching);
    /** A status request went to the server of the row `shown` (the watch counts it). */
    void statusAsked(const core::servers::ServerAddress& shown);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    /** The filter line and the boxes, as the list's filter takes them. */
    void filtering();
    /**
     * Reads what the rows' marks need for `game`, off the window thread: baseq2's maps and the
     * installation's game folders once, then a game's own maps once, only for a game the
     * installation has a folder for (a server's game name costs nothing else).
     */
    void readMapsOf(const std::string& game);
    void readBaseMaps();
    /** A server answered: its details, a wait for its slot, buddies who came. */
    void serverAnswered(const core::servers::ServerAddress& shown);
    /** Lists the chosen source's servers again, from the start. */
    void startRound();
    void showDetails();
    /** The server chosen before a new round, chosen again once it is listed again. */
    void chooseAgain();
    /** Enter in the filter: with one row left, that server is joined. */
    void filterReturn();
    void note(const QString& text);
    /** Counts the rows and says so in the state line. */
    void updateState();
    /** Updates the state line soon: once for a burst of replies. */
    void scheduleState();
    /** Joins `address`, which said `status` last: the steps of Join. */
    void joinServer(const core::servers::ServerAddress& address,
                    const std::optional<core::servers::Status>& status);
    void joinNow(const core::servers::ServerAddress& address,
                 const std::optional<core::servers::Status>& status, const std::string& password,
                 const std::optional<std::string>& spectatorPassword = std::nullopt);
    void askForSlot(const core::servers::ServerAddress& address);
    /** A slot is free on the server waited for: the window comes forward and joins. */
    void takeSlot(const core::servers::ServerAddress& address, const std::string& password);

    /** Lays the controls out, as wide as the favourite button's longer label from the start. */
    void buildLayout();
    /** F5 lists again, Ctrl+F goes to the filter, Ctrl+L to quick connect. */
    void addShortcuts();
    /** Connects the controls, the query and the wait for a slot to their handlers. */
    void connectControls();

    // The favourite button's two labels.
    static inline const QString kAddFavourite = QStringLiteral("Add to favourites");
    static inline const QString kRemoveFavourite = QStringLiteral("Remove from favourites");

    LauncherSettings& settings_;
    HostedServers& hosted_;
    QString watchWord_;      ///< what the watch told last, for the state line
    bool shownOnce_ = false; ///< its first round asked
    bool viewShown_ = false;
    bool placed_ = false;          ///< shown, or placed from the saved view
    bool settledFiltered_ = false; ///< the filters applied again since the round settled
    enum class BaseMaps { NotAsked, Reading, Read };
    BaseMaps baseMaps_ = BaseMaps::NotAsked; ///< baseq2's maps and the game folders, read once
    std::string mapsFolder_;                 ///< the Quake 2 folder the base maps came from
    std::set<std::string> mapsAsked_;        ///< the game folders whose own maps were asked for
    std::set<std::string> gamesSeen_;        ///< games named before the game folders were known
    std::optional<core::servers::ServerAddress> chooseAgain_; ///< chosen before a new round
    QRect place_; ///< where the window was when hidden, to open there again
    core::servers::BuddySightings sightings_;
    QStringList buddiesCame_; ///< the state line's word of buddies who came this round
    QTimer* stateTimer_;
    ServerStatuses* statuses_; ///< what the listed servers said
    ServerListModel* model_;
    ServerListFilter* listFilter_;
    ServerListQuery* query_;
    ServerJoiner joiner_;
    SlotWait* slotWait_;
    std::unique_ptr<RemoteConsoles> consoles_;

    QLineEdit* quick_connect;
    QComboBox* source;
    QLineEdit* filter;
    GameAndPingFilter* limits_;
    QCheckBox* hide_empty;
    QCheckBox* hide_full;
    QCheckBox* hide_password;
    QCheckBox* only_buddies;
    ServerListView* server_list;
    QPushButton* refresh;
    QPushButton* refresh_selected;
    QPushButton* stop;
    QPushButton* join;
    QPushButton* spectate;
    QPushButton* buddies;
    QPushButton* remote_console;
    QPushButton* add_server;
    QPushButton* favourite;
    QPushButton* masters;
    QPushButton* player_profile;
    QCheckBox* watch_favourites;
    ServerDetails* details_; ///< the chosen server's players and settings
    QSplitter* split_;       ///< the list above the details
    ServerListState* state_; ///< the state line and the round's progress
};
