/*
 * Creates the installer's three windows around one shared registry, makes the install form the
 * application's main window and shows it on start.
 */
#include "InstallerWindows.h"

#include "Main.h"
#include "create_dir.h"
#include "twk_dirpath.h"

#include "ui/application.h"

InstallerWindows::InstallerWindows(std::unique_ptr<core::Registry> registry)
    : registry_(std::move(registry)), install_(std::make_unique<TInstall_form>(*this)),
      picker_(std::make_unique<Ttwk_browse_dir>(*this)),
      createDir_(std::make_unique<Tcreatdir>(*this)) {
    ui::Application::instance().setMainWindow(install_.get());
}

InstallerWindows::~InstallerWindows() {
    // Members are destroyed after this body, so the application drops its pointer while install_
    // still exists.
    ui::Application::instance().setMainWindow(nullptr);
}

void InstallerWindows::start() {
    install_->showForm();
}
