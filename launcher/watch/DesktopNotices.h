#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/watch.h"
#endif

#include <QObject>
#include <QStringList>

#include <map>

/**
 * The watch's word through the desktop's own notification service (org.freedesktop.Notifications
 * on the session bus), whatever the tray is: the summary says what happened, the body where,
 * both escaped (a service may read markup in them), with Tarnwick's icon and desktop entry, and
 * "Join" and "Show" where the service offers actions. A server's new notice replaces its last.
 */
class DesktopNotices final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotices)
  public:
    explicit DesktopNotices(QObject* parent = nullptr);
    ~DesktopNotices() override;

    /** Whether the session bus has a notification service now. */
    static bool available();
    /** Sends the notice; false when no service took it. */
    bool show(const core::servers::WatchNotice& notice);

    /** The most notices remembered for their actions. */
    static constexpr std::size_t kMostShown = 64;

  signals:
    void joinAsked(const core::servers::WatchNotice& notice);
    void showAsked(const core::servers::WatchNotice& notice);

  private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

  private:
    void sent(const core::servers::WatchNotice& notice, uint id);

    bool actions_ = true; ///< until the service says it shows none
    std::map<core::servers::ServerAddress, uint> lastOf_;
    std::map<uint, core::servers::WatchNotice> shown_;
};
