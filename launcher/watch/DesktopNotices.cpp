/*
 * Sends a notice to the desktop's notification service over D-Bus without waiting for the answer,
 * and turns the service's later signals into Qt signals. The id in the reply ties the two halves
 * together: lastOf_ leads from a server to its id, so that its next notice can replace it, and
 * shown_ leads from an id to its notice, so that a pressed button can be matched. Both are filled
 * when the reply comes, and lose the entry when the notification closes or too many are held.
 */
#include "watch/DesktopNotices.h"

#include "ui/text.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace servers = core::servers;

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kShownMs = 10000;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}
} // namespace

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Connected before the check for a service, so that one which appears on the bus later is
    // heard too.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(closed(uint, uint)));
    if (!available()) return;
    // Whether it shows actions, asked once and never waited for.
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities")), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // An error reply leaves actions_ true, as do notices sent before the reply is in.
        if (reply.isValid()) actions_ = reply.value().contains(QStringLiteral("actions"));
        w->deleteLater();
    });
}

DesktopNotices::~DesktopNotices() = default;

bool DesktopNotices::available() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService);
}

bool DesktopNotices::show(const servers::WatchNotice& notice) {
    if (!available()) return false;
    const auto last = lastOf_.find(notice.server);
    QStringList actions;
    if (actions_) {
        // The list is pairs of key and label; "default" stands for a click on the notification
        // itself.
        actions << QStringLiteral("default") << QStringLiteral("Show");
        if (notice.kind != servers::WatchNotice::Kind::ServerEnded)
            actions << QStringLiteral("join") << QStringLiteral("Join");
        actions << QStringLiteral("show") << QStringLiteral("Show");
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(TARNWICK_APP_ID));
    hints.insert(QStringLiteral("category"), QStringLiteral("presence"));
    // Names from the network: escaped, for the services that read markup.
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Order and types are those of the Notify call: name, id to replace (0u for a new
    // notification), icon, summary, body, actions, hints, time shown. The id must stay unsigned
    // and the time a signed int, or the signature no longer matches.
    message
        << QStringLiteral("Tarnwick") << (last == lastOf_.end() ? 0u : last->second)
        << QStringLiteral(TARNWICK_APP_ID)
        << ui::fromPlainText(notice.summary.empty() ? notice.text : notice.summary).toHtmlEscaped()
        << ui::fromPlainText(notice.where).toHtmlEscaped() << actions << hints << kShownMs;
    auto* sending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(sending, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isValid()) sent(notice, reply.value());
                w->deleteLater();
            });
    return true;
}

// The service may answer with another id than the one given: with 7 held and 9 returned, 7 leaves
// shown_ and the server then leads to 9.
void DesktopNotices::sent(const servers::WatchNotice& notice, uint id) {
    if (const auto last = lastOf_.find(notice.server); last != lastOf_.end() && last->second != id)
        shown_.erase(last->second);
    lastOf_[notice.server] = id;
    shown_[id] = notice;
    while (shown_.size() > kMostShown) { // the oldest go: their actions are forgotten
        lastOf_.erase(shown_.begin()->second.server);
        shown_.erase(shown_.begin());
    }
}

void DesktopNotices::actionInvoked(uint id, const QString& action) {
    const auto shown = shown_.find(id);
    if (shown == shown_.end()) return; // another program's, or one forgotten
    // A copy, since a slot of these signals may lead to sent() or closed(), which erase entries.
    const servers::WatchNotice notice = shown->second;
    if (action == QLatin1String("join"))
        emit joinAsked(notice);
    else if (action == QLatin1String("show") || action == QLatin1String("default"))
        emit showAsked(notice);
}

void DesktopNotices::closed(uint id, uint) {
    const auto shown = shown_.find(id);
    if (shown == shown_.end()) return;
    // With its id gone, the server's next notice opens a new notification.
    lastOf_.erase(shown->second.server);
    shown_.erase(shown);
}
