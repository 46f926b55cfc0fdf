#include "LauncherWindows.h"

#include "About.h"
#include "GameTypes.h"
#include "LauncherSettings.h"
#include "MainWindow.h"
#include "SecretFiles.h"
#include "browser/ServersWindow.h"
#include "demos/DemosWindow.h"
#include "hosting/HostedServerWindows.h"
#include "hosting/HostedServers.h"
#include "hosting/KeptServerStore.h"
#include "pickers/CTC_DirPath.h"
#include "pickers/Eraser_DirPath.h"
#include "pickers/Q2_DirPath.h"
#include "setups/CTC1.h"
#include "setups/DM.h"
#include "setups/Eraser.h"
#include "watch/FavouritesWatch.h"
#include "watch/TrayIcon.h"

#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/text.h"

#include <QPointer>
#include <QTimer>

LauncherWindows::LauncherWindows(std::unique_ptr<core::Registry> registry)
    : settings_(std::make_unique<LauncherSettings>(std::move(registry))),
      hostedServers_(std::make_unique<HostedServers>(
          settings_->secretFiles(),
          std::make_unique<KeptServerStore>(
              KeptServerStore::defaultFolder(),
              [settings = settings_.get()]() -> PasswordKeyring& { return settings->keyring(); }))),
      serverWindows_(std::make_unique<HostedServerWindows>(*hostedServers_)),
      watch_(std::make_unique<FavouritesWatch>(*settings_, *hostedServers_)),
      quake2_(std::make_unique<TQuake2_form>(*this)), ctc_(std::make_unique<TCTC_Form>(*this)),
      ctcPicker_(std::make_unique<TCTC_Browse_Dir>(*this)),
      gameTypes_(std::make_unique<TGame_types>(*this)),
      eraserPicker_(std::make_unique<Teraser_browse_dir>(*this)),
      eraser_(std::make_unique<Teraser_form>(*this)),
      q2Picker_(std::make_unique<Tq2_browse_dir>(*this)),
      dm_(std::make_unique<Tdm_form>(*settings_, *hostedServers_)),
      about_(std::make_unique<TABOUT_FORM>(*this)),
      tray_(std::make_unique<TrayIcon>(*this, *watch_)) {
    watch_->setToldFile(KeptServerStore::defaultFolder() + QStringLiteral("/watch-told"));
    quake2_->offerTrayChoices({&tray_->keepInTrayAction(), &tray_->startAtLoginAction()});
    ui::Application::instance().setMainWindow(quake2_.get());
    hostedServers_->setPlayerProfile(
        [settings = settings_.get()] { return settings->playerProfile(); });
    hostedServers_->setQuake2Folder([settings = settings_.get()] {
        QString folder;
        settings->readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, folder);
        return folder;
    });
    ui::Application::instance().setBeforeEnd([this](std::function<void()> end) {
        // A window still open at the end is never hidden: its view is kept now.
        if (servers_ && servers_->isVisible()) servers_->saveView();
        if (!hostedServers_->askBeforeEnd()) return false;
        hostedServers_->endAll(std::move(end)); // the program ends once they have
        return true;
    });
    for (SetupForm* setup : std::initializer_list<SetupForm*>{dm_.get(), eraser_.get(), ctc_.get()})
        QObject::connect(setup, &SetupForm::closed, [this] { returnToMain(); });
}

LauncherWindows::~LauncherWindows() {
    ui::Application::instance().setBeforeEnd({});
    ui::Application::instance().setMainWindow(nullptr);
    serverWindows_.reset(); // they show the servers
    hostedServers_.reset(); // its servers end before the windows that started them
}

ServersWindow& LauncherWindows::serversWindow() {
    if (!servers_) {
        servers_ = std::make_unique<ServersWindow>(*settings_, *hostedServers_);
        watchThrough(*servers_);
    }
    return *servers_;
}

DemosWindow& LauncherWindows::demosWindow() {
    if (!demos_) demos_ = std::make_unique<DemosWindow>(*settings_);
    return *demos_;
}

void LauncherWindows::watchThrough(ServersWindow& window) {
    // The window turns the watch and says what it told; the servers it asks count against the
    // watch's limits; what it shows, and the server it waits on, the watch holds back or asks.
    window.showWatching(watch_->watching());
    QObject::connect(&window, &ServersWindow::watchingChosen, watch_.get(),
                     &FavouritesWatch::setWatching);
    QObject::connect(watch_.get(), &FavouritesWatch::watchingChanged, &window,
                     &ServersWindow::showWatching);
    QObject::connect(&window, &ServersWindow::statusAsked, watch_.get(),
                     &FavouritesWatch::askedElsewhere);
    if (const auto& told = watch_->lastTold()) window.showWatchWord(ui::fromPlainText(told->text));
    QObject::connect(watch_.get(), &FavouritesWatch::told, &window,
                     [window = &window](const core::servers::WatchNotice& notice) {
                         window->showWatchWord(ui::fromPlainText(notice.text));
                     });
    const QPointer<ServersWindow> shown(&window);
    watch_->setHeldBack([shown](const core::servers::ServerAddress& address) {
        return shown && shown->showing(address);
    });
    watch_->setWaited([shown] {
        return shown ? shown->waitedServers() : std::vector<core::servers::ServerAddress>{};
    });
}

void LauncherWindows::start(bool inTray) {
    // Housekeeping a moment after the start: the first windows never wait for it.
    QTimer::singleShot(SecretFiles::kLeftoversAfterMs, &settings_->secretFiles(),
                       &SecretFiles::removeLeftovers);
    QTimer::singleShot(SecretFiles::kLeftoversAfterMs, hostedServers_.get(),
                       [hosted = hostedServers_.get()] {
                           hosted->store().tidy([hosted] { hosted->watchKept(); });
                       });
    if (inTray) { // started at login into the tray: the watch on, the main window a click away
        tray_->show();
        if (tray_->inTray()) return watch_->setWatching(true);
    }
    quake2_->showForm();
    tray_->show();
}

void LauncherWindows::returnToMain() {
    quake2_->resetGameTypes();
    // Showing a visible window runs no show step, so a visible main window is hidden first.
    if (quake2_->isVisible()) quake2_->hide();
    quake2_->showForm();
    tray_->show();
}
