#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/query_plan.h"
#include "core/servers/status.h"
#endif

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QWidget>

#include <map>
#include <optional>
#include <set>

class LauncherWindows;
class QCheckBox;
class QComboBox;
class QHostInfo;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;
class QTreeWidget;
class QUdpSocket;
class ServerFilter;

/**
 * Finds servers and joins them: from the master servers and public lists (Internet), by
 * broadcast (LAN), the player's favourites and the servers joined last (Recent). Each server
 * is asked for its status as the query plan says, on one UDP socket of an ephemeral port, and
 * only replies from the addresses asked are taken. Everything servers send is shown as plain
 * text.
 */
class ServersWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServersWindow)
  public:
    enum Source { Internet, Lan, Favourites, Recent };
    explicit ServersWindow(LauncherWindows& windows);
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
    void add_serverClick();
    void favouriteClick();
    void mastersClick();

    /** The server chosen in the list; nullopt when none. */
    std::optional<core::servers::ServerAddress> chosen() const;
    /** A row's cells as shown, for a server in the list; empty when it is not listed. */
    QStringList rowText(const core::servers::ServerAddress& address) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum Column { Name, Map, Game, Players, Ping, Password, Address, ColumnCount };
    struct Server {
        QPersistentModelIndex row;
        std::optional<core::servers::Status> status;
        std::optional<core::servers::ServerAddress> asked; ///< the numeric address asked
        int ping = -1; ///< the LAN search's round trip, until the server's own query answers
    };
    void buildLayout();
    void startRound();
    void addServer(const core::servers::ServerAddress& address);
    void resolve(const core::servers::ServerAddress& address);
    void plan(const core::servers::ServerAddress& shown, const core::servers::ServerAddress& asked);
    void askLists();
    void askMaster(const core::servers::ServerAddress& master);
    void fetchList(const std::string& url, bool records);
    void askLan();
    void pump();
    void readReplies(QUdpSocket* socket);
    void takeStatus(const core::servers::ServerAddress& from, const QByteArray& bytes);
    void takeList(const std::vector<core::servers::ServerAddress>& addresses);
    void showRow(const core::servers::ServerAddress& address);
    void showDetails();
    void note(const QString& text);
    void updateState();
    /** Updates the state line soon: once for a burst of replies. */
    void scheduleState();
    void sendTo(const core::servers::ServerAddress& numeric, const std::string& bytes);
    void copyAddress(bool asLink);
    /** Keeps the favourites; more than the store keeps, or a refusal, throws. */
    void saveFavourites(const std::vector<core::servers::ServerAddress>& list);
    std::int64_t now() const { return clock_.elapsed(); }

    LauncherWindows& windows_;
    QElapsedTimer clock_;
    core::servers::QueryPlan plan_;
    std::map<core::servers::ServerAddress, Server> servers_;          ///< by the address shown
    std::map<core::servers::ServerAddress, core::servers::ServerAddress> shownAs_; ///< asked -> shown
    std::set<core::servers::ServerAddress> masters_;                   ///< masters asked, numeric
    std::set<int> lanPorts_;                                           ///< ports broadcast to
    std::int64_t lanAskedAt_ = 0;
    std::set<std::size_t> waiting_;                                    ///< planned, not yet settled
    QStringList problems_;
    int pendingSources_ = 0;
    bool shownOnce_ = false;
    unsigned round_ = 0;

    QUdpSocket* query4_;
    QUdpSocket* query6_;
    QNetworkAccessManager* http_;
    QTimer* pump_;
    QTimer* listTimeout_;
    QTimer* stateTimer_;
    QStandardItemModel* model_;
    ServerFilter* filter_;

    QComboBox* source;
    QLineEdit* filter;
    QCheckBox* hide_empty;
    QCheckBox* hide_full;
    QCheckBox* hide_password;
    QTreeView* server_list;
    QPushButton* refresh;
    QPushButton* refresh_selected;
    QPushButton* stop;
    QPushButton* join;
    QPushButton* add_server;
    QPushButton* favourite;
    QPushButton* masters;
    QTreeWidget* players;
    QTreeWidget* rules;
    QLabel* list_state;
};
