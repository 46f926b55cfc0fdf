#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/query_plan.h"
#endif

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QHostAddress;
class ListDownloads;
class QTimer;
class QUdpSocket;
class ServerStatuses;

/**
 * Asks for servers and fills a store of statuses with them: the master servers and public lists
 * for addresses, a broadcast for the LAN, and each listed server for its status, as the query
 * plan says, each try from a UDP socket of its own (an ephemeral port), so that a reply names
 * its try. Only replies from the addresses asked are taken; names are looked up off the window
 * thread. A round is what one Refresh asks;
 * a new round drops whatever the last one still waits for.
 */
class ServerListQuery final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerListQuery)
  public:
    /** The ports a LAN search asks, 27910 to 27914 unless set (tests set ports of their own). */
    static void setLanPorts(int first, int last);
    /** The status requests kept in flight, from the next round on. */
    void setQueriesInFlight(int queries) { queriesInFlight_ = queries; }
    /** How many times a silent server is asked in a round, from the next round on. */
    void setTries(int tries) { tries_ = tries; }
    explicit ServerListQuery(ServerStatuses& statuses, QObject* parent = nullptr);
    ~ServerListQuery() override;

    /** Ends the round under way and starts an empty one. */
    void newRound();
    /** Asks the master servers and lists among `sources` (as the settings keep them). */
    void askLists(const std::vector<std::string>& sources);
    /** Asks the LAN by broadcast, and this computer's own servers. */
    void askLan();
    /** Lists servers and plans to ask them. */
    void addServers(const std::vector<core::servers::ServerAddress>& addresses);
    /** Lists one server at once and asks it. */
    void addServer(const core::servers::ServerAddress& address);
    /** Asks a listed server again (its name looked up again). */
    void askAgain(const core::servers::ServerAddress& address);
    /** Ends the round: the servers still asked are marked stopped. */
    void stop();

    /** Where a round stands, the rows whose tries ran out marked first. */
    struct Progress {
        int listed = 0;
        int answered = 0;
        int silent = 0; ///< no answer, or a name not found
        int asking = 0;
        bool listsPending = false; ///< masters, lists or a LAN search still awaited
        QStringList problems;      ///< sources that failed, each said once
        int leftOut = 0;           ///< listed past the most ports of one address a round asks
    };
    Progress progress() const;

  signals:
    /** Something changed in the list or the round; several changes may come as one. */
    void changed();
    /** A server's status arrived; `shown` is its row's address. */
    void answered(const core::servers::ServerAddress& shown);
    /** A server did not answer its tries this time (whatever it said before). */
    void noAnswer(const core::servers::ServerAddress& shown);
    /** A status request went to the server of the row `shown`. */
    void statusAsked(const core::servers::ServerAddress& shown);

  private:
    void endRound();
    void addSome();
    /** Asks `asked` for the row of `shown`; one server under two names becomes one row. */
    void plan(const core::servers::ServerAddress& shown, const core::servers::ServerAddress& asked);
    void askMaster(const core::servers::ServerAddress& master);
    void fetchList(const std::string& url, bool records);
    void listsTimedOut();
    void pump();
    /** Sets the pump for the plan's next moment (a send or a try's end); none: stopped. */
    void armPump(bool justPumped);
    /** Sends what the plan has due now. */
    void sendDue();
    /** Reads the replies on the socket of the try `tryNumber`. */
    void readReplies(QUdpSocket* socket, int tryNumber);
    /** A LAN server's reply to this round's broadcast: listed as it answered, not asked again. */
    void takeLanReply(const QHostAddress& sender, core::servers::ServerAddress from,
                      const QByteArray& bytes);
    /** Marks the rows whose tries ran out. */
    void settle();
    void problem(const QString& text);
    /** Sends from the socket of the try `tryNumber` (the first's takes the masters' and the
     *  LAN's replies too). */
    void sendTo(const core::servers::ServerAddress& numeric, const std::string& bytes,
                int tryNumber = 1);
    /** The socket, bound to an ephemeral port, that a try sends from and reads replies on. */
    QUdpSocket* triesSocket(QAbstractSocket::NetworkLayerProtocol protocol, int tryNumber);
    std::int64_t now() const { return clock_.elapsed(); }

    ServerStatuses& statuses_;
    QElapsedTimer clock_;
    core::servers::QueryPlan plan_;
    int queriesInFlight_ = core::servers::kDefaultQueriesInFlight;
    int tries_ = core::servers::QuerySettings{}.tries;
    std::map<core::servers::ServerAddress, core::servers::ServerAddress>
        shownAs_;                                        ///< asked -> shown
    std::set<core::servers::ServerAddress> masters_;     ///< masters asked, numeric
    std::set<core::servers::ServerAddress> lanAnswered_; ///< this round's LAN replies
    core::servers::PortsAHost portsAHost_;               ///< the ports of each host listed
    QSet<QUdpSocket*> readingLater_; ///< sockets with a pass to read the rest on its way
    std::int64_t lanAskedAt_ = -1;   ///< -1: no LAN search open
    QList<QPair<QHostAddress, int>> lanNetworks_;      ///< the networks the broadcast went to
    QList<QHostAddress> ownAddresses_;                 ///< this computer's, one server's many names
    std::set<std::size_t> waiting_;                    ///< planned, not yet settled
    std::deque<core::servers::ServerAddress> toAdd_;   ///< listed, not yet shown
    std::shared_ptr<std::atomic<unsigned>> liveRound_; ///< what look-ups check
    QStringList problems_;
    int pendingSources_ = 0;
    unsigned round_ = 0;

    std::vector<QUdpSocket*> tries4_, tries6_; ///< a socket a try, made when first used
    QUdpSocket* query4_;                       ///< the first try's
    QUdpSocket* query6_;
    ListDownloads* lists_;
    QTimer* pump_;
    QTimer* listTimeout_;
};
