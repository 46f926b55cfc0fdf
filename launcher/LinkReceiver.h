#pragma once

#ifndef Q_MOC_RUN
#include "core/servers/address.h"
#endif

#include <QObject>
#include <QString>

#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;

/**
 * One Tarnwick for every link: the first Tarnwick of a user listens on a local socket of that
 * user's, and a Tarnwick started later with a quake2:// link hands the link over there and
 * ends. Only the user's own processes reach the socket (on Linux a socket in the user's
 * runtime folder whose peer is checked, on Windows a pipe only the user may open), and only a
 * link that reads as a server is taken.
 */
class LinkReceiver final : public QObject {
    Q_OBJECT
  public:
    /** `name`: where to listen, linkSocketName() for the program. */
    explicit LinkReceiver(QString name, QObject* parent = nullptr);

    /**
     * Listens, taking over a socket left by a Tarnwick that ended without closing it; false
     * when another Tarnwick listens there already or the socket cannot be made.
     */
    bool listen();

    /** At most this many connections are open at once; more are closed when they come. */
    static constexpr int kMostConnections = 16;
    /** A connection that has not sent its line this long after it came is closed. */
    static constexpr int kLineWaitMs = 1500;

    /** The line a Tarnwick started without a link sends: show the running one instead. */
    static constexpr const char* kShowRequest = "show";
    /** The line a Tarnwick started with --tray sends: the running one is there already. */
    static constexpr const char* kTrayRequest = "tray";
    /** The start of the line a Tarnwick given a demo file sends: the file's full path follows. */
    static constexpr const char* kDemoRequest = "demo ";

  signals:
    void linked(const core::servers::ServerAddress& address);
    /** A second Tarnwick was started: the player wants this one's main window. */
    void showAsked();
    /** A second Tarnwick was given a demo file (its full path) to play. */
    void demoGiven(const QString& path);

  private:
    void take(QLocalSocket* sender);
    /** Listens again where the listener was lost (an accept that failed closes it). */
    void keepListening();

    QString name_;
    QLocalServer* server_;
    QTimer* relisten_;
    int open_ = 0; ///< connections taken and not yet closed
};

/** The user's socket for links: a path in the runtime folder, or a pipe named for the user. */
QString linkSocketName();

/** Hands `link` to the Tarnwick listening on `name`; false when none takes it. */
bool handOverLink(const QString& name, const std::string& link);
