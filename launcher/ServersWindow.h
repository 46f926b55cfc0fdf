#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/engines.h"
#include "core/servers/address.h"
#include "core/servers/query_plan.h"
#include "core/servers/status.h"
#endif

#include "ServerListModel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

class LauncherSettings;
class QCheckBox;
class QComboBox;
class QHostInfo;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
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
    explicit ServersWindow(LauncherSettings& settings);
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
    /** The listed servers, as the view shows them. */
    const ServerListModel& model() const { return *model_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildLayout();
    void startRound();
    /** Lists servers and plans to ask them. */
    void addServers(const std::vector<core::servers::ServerAddress>& addresses);
    /** Lists one server at once and asks it. */
    void addServer(const core::servers::ServerAddress& address);
    /** Lists the next few hundred servers waiting to be listed. */
    void addSome();
    void resolve(const core::servers::ServerAddress& address);
    /** Asks `asked` for the row of `shown`; one server under two names becomes one row. */
    void plan(const core::servers::ServerAddress& shown, const core::servers::ServerAddress& asked);
    void askLists();
    void askMaster(const core::servers::ServerAddress& master);
    void fetchList(const std::string& url, bool records);
    void askLan();
    void pump();
    void readReplies(QUdpSocket* socket);
    /** A LAN server's reply to this round's broadcast: listed as it answered, not asked again. */
    void takeLanReply(const core::servers::ServerAddress& from, const QByteArray& bytes);
    void showDetails();
    void note(const QString& text);
    /** Marks the rows whose tries ran out, counts the rows, and says so in the state line. */
    void updateState();
    /** Updates the state line soon: once for a burst of replies. */
    void scheduleState();
    /** Ends what a round still waits for: downloads, look-ups, masters and requests. */
    void endRound();
    void problem(const QString& text);
    void sendTo(const core::servers::ServerAddress& numeric, const std::string& bytes);
    void copyAddress(bool asLink);
    /** The engine that joins from `folder`: the chosen one, else (a dedicated server) a game's. */
    core::engines::Engine joiningEngine(const QString& folder);
    /** Adds or removes a favourite in the store; a full list, or a refusal, throws. */
    void changeFavourite(const core::servers::ServerAddress& address, bool add);
    std::int64_t now() const { return clock_.elapsed(); }

    LauncherSettings& settings_;
    QElapsedTimer clock_;
    core::servers::QueryPlan plan_;
    std::map<core::servers::ServerAddress, core::servers::ServerAddress> shownAs_; ///< asked -> shown
    std::map<core::servers::ServerAddress, core::servers::ServerAddress> askedAs_; ///< shown -> asked
    std::set<core::servers::ServerAddress> masters_;                   ///< masters asked, numeric
    std::set<core::servers::ServerAddress> lanAnswered_;               ///< this round's LAN replies
    std::int64_t lanAskedAt_ = -1;                                     ///< -1: no LAN search open
    std::set<std::size_t> waiting_;                                    ///< planned, not yet settled
    std::vector<QPointer<QNetworkReply>> downloads_;
    std::deque<core::servers::ServerAddress> toAdd_;                   ///< listed, not yet shown
    std::shared_ptr<std::atomic<unsigned>> liveRound_;                 ///< what look-ups check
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
    ServerListModel* model_;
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
