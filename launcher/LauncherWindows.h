#pragma once

#include "core/quake2/found_installations.h"
#include "core/settings/registry.h"

#include <functional>
#include <memory>
#include <string>

class TQuake2_form;
class TCTC_Form;
class TCTC_Browse_Dir;
class TGame_types;
class Teraser_browse_dir;
class Teraser_form;
class Tq2_browse_dir;
class Tdm_form;
class TABOUT_FORM;
class HostedServers;
class LauncherSettings;
class ServersWindow;
class DemosWindow;
class HostedServerWindows;
class FavouritesWatch;
class TrayIcon;

/**
 * Owns the launcher's nine windows, created hidden once at start-up in this order, the
 * settings they read, and the Server windows of the servers that Run starts. It is the one
 * route between those windows: they open each other through it, so they and it include each
 * other by design. Other windows get the services they need and report back with signals.
 */
class LauncherWindows final {
  public:
    /** The windows over a settings store: the launcher's own unless one is given. */
    explicit LauncherWindows(std::unique_ptr<core::Registry> registry = core::launcherRegistry());
    ~LauncherWindows();
    LauncherWindows(const LauncherWindows&) = delete;
    LauncherWindows& operator=(const LauncherWindows&) = delete;

    /** Shows the main window, as the event loop does when it starts; `inTray` (--tray)
     *  starts the watch in the tray instead, where the desktop has one. */
    void start(bool inTray = false);

    TQuake2_form& mainWindow() const { return *quake2_; }
    TCTC_Form& ctcSetup() const { return *ctc_; }
    TCTC_Browse_Dir& ctcPicker() const { return *ctcPicker_; }
    TGame_types& gameTypes() const { return *gameTypes_; }
    Teraser_browse_dir& eraserPicker() const { return *eraserPicker_; }
    Teraser_form& eraserSetup() const { return *eraser_; }
    Tq2_browse_dir& quake2Picker() const { return *q2Picker_; }
    Tdm_form& deathmatchSetup() const { return *dm_; }
    TABOUT_FORM& about() const { return *about_; }

    /** The Servers window, made when first asked for. */
    ServersWindow& serversWindow();
    /** The Demos window, made when first asked for. */
    DemosWindow& demosWindow();

    /** The dedicated servers on this computer that Run started or that were found again. */
    HostedServers& hostedServers() const { return *hostedServers_; }
    /** Their Server windows. */
    HostedServerWindows& serverWindows() const { return *serverWindows_; }
    /** The watch on the player's servers, and the tray that shows its word. */
    FavouritesWatch& watch() const { return *watch_; }
    TrayIcon& tray() const { return *tray_; }
    /** The settings the windows read and write. */
    LauncherSettings& settings() const { return *settings_; }

    /** Hands control back to the main window, which rebuilds its game-type list. */
    void returnToMain();

    /** How installations are searched for (in the background); tests put their own. */
    using InstallationSearch = std::function<std::vector<core::installations::Found>()>;
    const InstallationSearch& installationSearch() const { return installationSearch_; }
    void setInstallationSearch(InstallationSearch search) {
        installationSearch_ = std::move(search);
    }

  private:
    /** Wires the watch to the Servers window: what it asks, shows, waits on and turns. */
    void watchThrough(ServersWindow& window);
    InstallationSearch installationSearch_ = [] { return core::installations::findQuake2(); };
    std::unique_ptr<LauncherSettings> settings_;
    std::unique_ptr<HostedServers> hostedServers_; ///< ended first, in the destructor
    std::unique_ptr<HostedServerWindows> serverWindows_;
    std::unique_ptr<FavouritesWatch> watch_;
    std::unique_ptr<TQuake2_form> quake2_;
    std::unique_ptr<TCTC_Form> ctc_;
    std::unique_ptr<TCTC_Browse_Dir> ctcPicker_;
    std::unique_ptr<TGame_types> gameTypes_;
    std::unique_ptr<Teraser_browse_dir> eraserPicker_;
    std::unique_ptr<Teraser_form> eraser_;
    std::unique_ptr<Tq2_browse_dir> q2Picker_;
    std::unique_ptr<Tdm_form> dm_;
    std::unique_ptr<TABOUT_FORM> about_;
    std::unique_ptr<ServersWindow> servers_;
    std::unique_ptr<DemosWindow> demos_;
    std::unique_ptr<TrayIcon> tray_; ///< made last: its menu names the windows
};
