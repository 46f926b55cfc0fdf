#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/watch.h"
#endif

#include <QObject>

#include <memory>
#include <optional>

class FavouritesWatch;
class LauncherWindows;
class QAction;
class QMenu;
class QSystemTrayIcon;
class DesktopNotices;

/**
 * Tarnwick in the desktop's tray while it runs, where the desktop has one: a menu with the
 * main window, Servers, each kept server's Server window, the watch and Quit. The watch's word
 * goes to the desktop's notification service where the session has one (Linux), with "Join"
 * and "Show", else to the tray's balloon; activating one opens what it names. Closing the main
 * window still ends Tarnwick.
 */
class TrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)
  public:
    TrayIcon(LauncherWindows& windows, FavouritesWatch& watch);
    ~TrayIcon() override;

    /** Shows the icon when the desktop has a tray. */
    void show();
    /** Whether the icon is in the tray. */
    bool inTray() const;
    /** The icon's menu, listed as it is when opened. */
    QMenu& menu();

    /**
     * Opens what a notice names: the Servers window on its server (Join one key away), or the
     * Server window of a server of this computer that ended.
     */
    void open(const core::servers::WatchNotice& notice);
    /** Joins a notice's server as the Servers window's Join does, with what the watch heard. */
    void join(const core::servers::WatchNotice& notice);

    /** "Keep watching in the tray when the main window closes" and "Start Tarnwick in the tray
     *  at login": checkable, in the tray's menu and the main window's File menu; without a
     *  tray, offered disabled with why. */
    QAction& keepInTrayAction() const { return *keepInTray_; }
    QAction& startAtLoginAction() const { return *startAtLogin_; }

    /** Where the last notice went. */
    enum class Delivery { None, Balloon, Service };
    Delivery lastDelivery() const { return lastDelivery_; }

  private:
    void listMenu();
    void notify(const core::servers::WatchNotice& notice);
    void showMainWindow();
    void makeTrayChoices();

    LauncherWindows& windows_;
    FavouritesWatch& watch_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_;
    QAction* watching_ = nullptr;
    QAction* keepInTray_;
    QAction* startAtLogin_;
    std::optional<core::servers::WatchNotice> shown_; ///< the notification on screen
    DesktopNotices* notices_ = nullptr;               ///< the desktop's service; none on Windows
    Delivery lastDelivery_ = Delivery::None;
};
