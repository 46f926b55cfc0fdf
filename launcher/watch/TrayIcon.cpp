/*
 * Joins three things in the tray icon: a menu rebuilt from the current state, two checkable
 * choices shared with other menus, and the delivery of the watch's notices. A notice from
 * FavouritesWatch::told goes to notify(), which tries the desktop's notification service first
 * where that is built in, and falls back to the icon's own balloon. A click on either comes back
 * to open(), and the service's Join to join(); both hand the server on to the Servers window,
 * except that an ended server with a window of its own gets that one. The notice last received is
 * kept in shown_, as the balloon's click does not say what it was for.
 */
#include "watch/TrayIcon.h"

#include "LauncherWindows.h"
#include "MainWindow.h"
#include "browser/ServersWindow.h"
#include "hosting/HostedServerWindow.h"
#include "hosting/HostedServerWindows.h"
#include "hosting/HostedServers.h"
#include "hosting/KeptServerStore.h"
#include "watch/FavouritesWatch.h"
#ifdef TARNWICK_DBUS_TRAY
#include "watch/DesktopNotices.h"
#endif

#include "LauncherSettings.h"
#include "core/installer/autostart.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#ifdef TARNWICK_DBUS_TRAY
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

namespace servers = core::servers;

namespace {
constexpr int kNoticeShownMs = 10000;

// Whether Qt hands the tray's messages to the desktop's notification service, which reads
// their body as markup: it does where a StatusNotifierItem host runs (else its own balloon
// shows them as plain text).
bool messagesAreMarkup() {
#ifdef TARNWICK_DBUS_TRAY
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
#else
    return false;
#endif
}

void bringForward(QWidget& window) {
    // Clears the minimized bit alone, so that a maximized window comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}
} // namespace

// The menu is held by a unique_ptr because a QMenu can have only a widget as its parent, which
// this object is not, and setContextMenu() does not take ownership. The icon and the two choices
// are children of this object.
TrayIcon::TrayIcon(LauncherWindows& windows, FavouritesWatch& watch)
    : windows_(windows), watch_(watch), menu_(std::make_unique<QMenu>()),
      icon_(new QSystemTrayIcon(ui::artwork::launcherIcon(), this)),
      keepInTray_(new QAction(
          QStringLiteral("&Keep watching in the tray when the main window closes"), this)),
      startAtLogin_(new QAction(QStringLiteral("Start Tarnwick in the tray at &login"), this)) {
    makeTrayChoices();
    menu_->setObjectName(QStringLiteral("tray_menu"));
    icon_->setToolTip(ui::Application::instance().title());
    icon_->setContextMenu(menu_.get()); // listed when it opens: nothing read at start-up
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::listMenu);
    // Kept servers can change while the menu is open, when aboutToShow has already passed.
    connect(&windows_.hostedServers().store(), &KeptServerStore::changed, this,
            &TrayIcon::listMenu);
    connect(&watch_, &FavouritesWatch::told, this, &TrayIcon::notify);
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (shown_) ui::guard([this] { open(*shown_); });
    });
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Trigger is a plain click; other reasons, such as the request for the context
                // menu, do not open the window.
                if (why == QSystemTrayIcon::Trigger) showMainWindow();
            });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::makeTrayChoices() {
    keepInTray_->setObjectName(QStringLiteral("keep_in_tray"));
    startAtLogin_->setObjectName(QStringLiteral("start_at_login"));
    // Read once, at construction: the choices stay enabled or disabled as they were then.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    for (QAction* choice : {keepInTray_, startAtLogin_}) {
        choice->setCheckable(true);
        choice->setEnabled(tray);
        if (!tray)
            choice->setToolTip(
                QStringLiteral("This desktop has no tray: closing the main window ends Tarnwick."));
    }
    // Both ticks are set before toggled is connected, so that showing the stored state does not
    // write it again.
    keepInTray_->setChecked(windows_.settings().keepInTray());
    startAtLogin_->setChecked(core::install::startsAtLogin(windows_.settings().registry()));
    connect(keepInTray_, &QAction::toggled, this,
            [this](bool keep) { windows_.settings().saveKeepInTray(keep); });
    connect(startAtLogin_, &QAction::toggled, this, [this](bool on) {
        // As the system names it (backslashes on Windows), as the uninstaller compares it.
        const std::string program =
            ui::pathText(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
        if (core::install::setStartAtLogin(windows_.settings().registry(), program, on)) return;
        // Without the blocker, taking the tick back would run this handler again with the opposite
        // value: a failed switch to on would at once try to switch off, and could report a second
        // error.
        const QSignalBlocker quiet(startAtLogin_);
        startAtLogin_->setChecked(!on);
        ui::Application::instance().showError(
            on ? QStringLiteral("Tarnwick could not be set to start at login")
               : QStringLiteral("Tarnwick could not be kept from starting at login"));
    });
}

void TrayIcon::show() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
}

bool TrayIcon::inTray() const {
    return icon_->isVisible();
}

// Lists the menu itself, because a caller that reads it without opening it never causes
// aboutToShow.
QMenu& TrayIcon::menu() {
    listMenu();
    return *menu_;
}

void TrayIcon::listMenu() {
    // clear() deletes the actions the menu owns, and their connections with them, so listing again
    // does not pile up handlers. The two choices have this object as their parent and survive. A
    // pointer to an entry, such as watching_, is good only until the next listing.
    menu_->clear();
    connect(menu_->addAction(QStringLiteral("&Tarnwick")), &QAction::triggered, this,
            &TrayIcon::showMainWindow);
    connect(menu_->addAction(QStringLiteral("&Servers")), &QAction::triggered, this,
            [this] { ui::guard([this] { windows_.serversWindow().showServers(); }); });
    const auto kept = windows_.hostedServers().thisComputer();
    if (!kept.empty()) menu_->addSeparator();
    addServerEntries(*menu_, kept, windows_.hostedServers());
    menu_->addSeparator();
    watching_ = menu_->addAction(QStringLiteral("&Watch favourites"));
    watching_->setCheckable(true);
    // Set before the connection below, or opening the menu would itself call setWatching().
    watching_->setChecked(watch_.watching());
    connect(watching_, &QAction::toggled, &watch_, &FavouritesWatch::setWatching);
    menu_->addAction(keepInTray_); // the tray's own: kept when the menu is listed again
    menu_->addAction(startAtLogin_);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("&Quit")), &QAction::triggered, this,
            [] { ui::Application::instance().requestEnd(); });
}

void TrayIcon::notify(const servers::WatchNotice& notice) {
    shown_ = notice;
#ifdef TARNWICK_DBUS_TRAY
    // Tried again at each notice until a service is found, so one that starts after Tarnwick is
    // still used; from then on the same object serves.
    if (!notices_ && DesktopNotices::available()) { // the session bus, first asked now
        notices_ = new DesktopNotices(this);
        connect(notices_, &DesktopNotices::showAsked, this,
                [this](const servers::WatchNotice& shown) { ui::guard([&] { open(shown); }); });
        connect(notices_, &DesktopNotices::joinAsked, this,
                [this](const servers::WatchNotice& shown) { ui::guard([&] { join(shown); }); });
    }
    // True means that the call was sent, not that the notification was shown. False, when the
    // service has left the bus, goes on to the balloon.
    if (notices_ && notices_->show(notice)) { // the desktop's own service, whatever the tray is
        lastDelivery_ = Delivery::Service;
        return;
    }
#endif
    // With neither service nor icon the notice is not shown, and lastDelivery_ keeps its earlier
    // value.
    if (!inTray()) return;
    lastDelivery_ = Delivery::Balloon;
    // Names from the network never reach a desktop that renders markup as markup.
    static const bool markup = messagesAreMarkup();
    QString text = ui::fromPlainText(notice.text);
    if (markup) text = text.toHtmlEscaped();
    icon_->showMessage(ui::Application::instance().title(), text, QSystemTrayIcon::Information,
                       kNoticeShownMs);
}

void TrayIcon::open(const servers::WatchNotice& notice) {
    if (notice.kind == servers::WatchNotice::Kind::ServerEnded) {
        // The port is enough to find the window, as an ended server is one of this computer. With
        // no window for it, the Servers window opens instead.
        if (HostedServerWindow* window = windows_.serverWindows().window(notice.server.port))
            return bringForward(*window);
    }
    windows_.serversWindow().showServer(notice.server);
}

void TrayIcon::join(const servers::WatchNotice& notice) {
    // The status is looked up at the click, so it can be newer than the notice; it is nullopt when
    // the watch holds no answer from the server.
    windows_.serversWindow().joinShown(notice.server, watch_.statusOf(notice.server));
}

void TrayIcon::showMainWindow() {
    bringForward(windows_.mainWindow());
}
