#pragma once

#include "core/settings/registry.h"

#include <memory>

class TInstall_form;
class Ttwk_browse_dir;
class Tcreatdir;

/** Owns the installer's three windows, created hidden at start-up in this order. */
class InstallerWindows final {
  public:
    /** The windows over a settings store: the system's unless one is given. */
    explicit InstallerWindows(std::unique_ptr<core::Registry> registry = core::systemRegistry());
    ~InstallerWindows();
    InstallerWindows(const InstallerWindows&) = delete;
    InstallerWindows& operator=(const InstallerWindows&) = delete;

    /** Shows the main window, as the event loop does when it starts. */
    void start();

    TInstall_form& mainWindow() const { return *install_; }
    Ttwk_browse_dir& picker() const { return *picker_; }
    Tcreatdir& createDirectory() const { return *createDir_; }
    core::Registry& registry() const { return *registry_; }

  private:
    std::unique_ptr<core::Registry> registry_;
    std::unique_ptr<TInstall_form> install_;
    std::unique_ptr<Ttwk_browse_dir> picker_;
    std::unique_ptr<Tcreatdir> createDir_;
};
