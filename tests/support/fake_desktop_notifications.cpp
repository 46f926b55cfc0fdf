// A desktop's tray host and notification service on the session bus, for the tests that look
// at what reaches the desktop: it owns org.kde.StatusNotifierWatcher (a tray host is
// registered) and org.freedesktop.Notifications, and prints every notification it is sent, a
// line each, flushed:
//   notify <id>\t<app>\t<replaces id>\t<icon>\t<summary>\t<body>\t<actions, joined by |>\t
//          <the desktop-entry hint>
// with a backslash, a tab and a line end in a field written \\, \t and \n. "ready" is printed
// once both names are owned. A line "invoke <id> <action>" on its standard input invokes that
// action of that notification, as a click on its button does; it ends when its input closes.
// With --tray-only it owns the tray host's name alone: a desktop with a tray and no
// notification service.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

namespace {

QString field(QString text) {
    return text.replace('\\', QLatin1String("\\\\"))
        .replace('\t', QLatin1String("\\t"))
        .replace('\n', QLatin1String("\\n"));
}

/** The tray host's watcher: every item is welcome, and a host is always there. */
class Watcher final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  public:
    explicit Watcher(QObject* object) : QDBusAbstractAdaptor(object) {}
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

  public slots:
    void RegisterStatusNotifierItem(const QString& service) { items_ << service; }
    void RegisterStatusNotifierHost(const QString&) {}

  signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

  private:
    QStringList items_;
};

/** The notification service: shows nothing, prints what it is asked to show. */
class Notifications final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    explicit Notifications(QObject* object) : QDBusAbstractAdaptor(object) {}

  public slots:
    QStringList GetCapabilities() {
        return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Tarnwick tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake_desktop_notifications");
    }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        (void)timeout;
        const uint id = replaces != 0 ? replaces : ++last_;
        const QString line =
            QStringLiteral("notify %1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                .arg(id)
                .arg(field(app))
                .arg(replaces)
                .arg(field(icon), field(summary), field(body), field(actions.join('|')),
                     field(hints.value(QStringLiteral("desktop-entry")).toString()));
        std::fputs(line.toUtf8().constData(), stdout);
        std::fflush(stdout);
        return id;
    }
    void CloseNotification(uint) {}

  signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action);

  private:
    uint last_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QObject watcherObject, notificationsObject;
    new Watcher(&watcherObject);
    auto* notifications = new Notifications(&notificationsObject);
    const bool trayOnly = argc > 1 && QByteArray(argv[1]) == "--tray-only";
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcherObject) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) ||
        (!trayOnly && (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &notificationsObject) ||
                       !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))))) {
        std::fprintf(stderr, "fake_desktop_notifications: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) return QCoreApplication::quit();
        pending.append(bytes, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            if (words.size() == 3 && words[0] == "invoke")
                emit notifications->ActionInvoked(words[1].toUInt(), QString::fromUtf8(words[2]));
        }
    });
    return QCoreApplication::exec();
}

#include "fake_desktop_notifications.moc"
