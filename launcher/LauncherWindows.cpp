#include "LauncherWindows.h"

#include "core/game_files.h"

#include "About.h"
#include "CTC1.h"
#include "CTC_DirPath.h"
#include "DM.h"
#include "Eraser.h"
#include "Eraser_DirPath.h"
#include "GameTypes.h"
#include "HostedServers.h"
#include "SecretFiles.h"
#include "ServersWindow.h"
#include "Q2_DirPath.h"
#include "quake2.h"

#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/text.h"

#include <QTimer>

LauncherWindows::LauncherWindows(std::unique_ptr<core::Registry> registry)
    : registry_(std::move(registry)), quake2_(std::make_unique<TQuake2_form>(*this)),
      ctc_(std::make_unique<TCTC_Form>(*this)),
      ctcPicker_(std::make_unique<TCTC_Browse_Dir>(*this)),
      gameTypes_(std::make_unique<TGame_types>(*this)),
      eraserPicker_(std::make_unique<Teraser_browse_dir>(*this)),
      eraser_(std::make_unique<Teraser_form>(*this)),
      q2Picker_(std::make_unique<Tq2_browse_dir>(*this)), dm_(std::make_unique<Tdm_form>(*this)),
      about_(std::make_unique<TABOUT_FORM>(*this)),
      secretFiles_(std::make_unique<SecretFiles>(*registry_)),
      hostedServers_(std::make_unique<HostedServers>(*secretFiles_)) {
    ui::Application::instance().setMainWindow(quake2_.get());
    ui::Application::instance().setBeforeEnd([this] { hostedServers_->askBeforeEnd(); });
}

LauncherWindows::~LauncherWindows() {
    ui::Application::instance().setBeforeEnd({});
    ui::Application::instance().setMainWindow(nullptr);
}

ServersWindow& LauncherWindows::serversWindow() {
    if (!servers_) servers_ = std::make_unique<ServersWindow>(*this);
    return *servers_;
}

void LauncherWindows::start() {
    // Housekeeping a moment after the start: the first windows never wait for it.
    QTimer::singleShot(SecretFiles::kLeftoversAfterMs, secretFiles_.get(),
                       &SecretFiles::removeLeftovers);
    quake2_->showForm();
}

void LauncherWindows::readDirectory(const std::string& key, const std::string& valueName,
                                    QString& copy) {
    const auto stored = core::store::readDirectory(*registry_, key, valueName);
    if (!stored) {
        ui::Application::instance().showMessage(
            QString::fromStdString(core::store::refusalMessage(*registry_)));
        return;
    }
    copy = ui::fromPathText(*stored);
}

bool LauncherWindows::writeDirectory(const std::string& key, const QString& folder) {
    if (core::store::writeDirectory(*registry_, key, ui::pathText(folder))) return true;
    ui::Application::instance().showMessage(
        QString::fromStdString(core::store::refusalMessage(*registry_)));
    return false;
}

core::engines::Engine LauncherWindows::engineFor(const QString& quake2Folder) {
    const std::string folder = ui::pathText(quake2Folder);
    const std::string stored = core::store::readEngine(*registry_).value_or(std::string());
    if (auto engine = core::engines::storedEngine(folder, stored)) return *engine;
    // The folder's own program, as it always was: a start that fails says why.
    return core::engines::folderProgram(folder);
}

bool LauncherWindows::writeEngine(const std::string& engine) {
    if (core::store::writeEngine(*registry_, engine)) return true;
    ui::Application::instance().showMessage(
        QString::fromStdString(core::store::refusalMessage(*registry_)));
    return false;
}

void LauncherWindows::returnToMain() {
    quake2_->resetGameTypes();
    // Showing a visible window runs no show step, so a visible main window is hidden first.
    if (quake2_->isVisible()) quake2_->hide();
    quake2_->showForm();
}
