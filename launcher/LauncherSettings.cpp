/*
 * Puts one interface over a single settings registry, which nearly all calls here pass to the core
 * store functions. The methods differ in how they treat a refusal: folder and engine writes show a
 * message and return false, the list and profile saves throw core::Error, and several minor saves
 * carry on silently. Passwords take another path, through a keyring created on first use.
 */
#include "LauncherSettings.h"

#include "PasswordKeyring.h"
#include "SecretFiles.h"

#include "core/errors.h"
#include "core/servers/stored_lists.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/text.h"

#include <algorithm>

// Members are initialised in declaration order, so registry_ already holds the moved pointer when
// SecretFiles receives a reference to it. Keep registry_ declared first; it is then also destroyed
// after secretFiles_.
LauncherSettings::LauncherSettings(std::unique_ptr<core::Registry> registry)
    : registry_(std::move(registry)), secretFiles_(std::make_unique<SecretFiles>(*registry_)) {}

// Defined here because the unique_ptr members need the complete SecretFiles and PasswordKeyring
// types, which the header only forward-declares.
LauncherSettings::~LauncherSettings() = default;

PasswordKeyring& LauncherSettings::keyring() const {
    // The member is mutable so that this const getter can fill it. A keyring set beforehand keeps
    // the system one from being created.
    if (!keyring_) keyring_ = PasswordKeyring::system(); // the desktop's, once first needed
    return *keyring_;
}

void LauncherSettings::setKeyring(std::unique_ptr<PasswordKeyring> keyring) {
    // The previous keyring is destroyed here, so references obtained earlier from keyring() must
    // no longer be used. Passing null makes the next keyring() call create the system one.
    keyring_ = std::move(keyring);
}

bool LauncherSettings::refused() const {
    ui::Application::instance().showMessage(
        QString::fromStdString(core::store::refusalMessage(*registry_)));
    // The constant false lets callers write "write(...) || refused()": the message appears only
    // when the write failed, and the whole expression gives the result.
    return false;
}

void LauncherSettings::readDirectory(const std::string& key, const std::string& valueName,
                                     QString& copy) {
    const auto stored = core::store::readDirectory(*registry_, key, valueName);
    if (!stored) {
        refused();
        return;
    }
    copy = ui::fromPathText(*stored);
}

bool LauncherSettings::writeDirectory(const std::string& key, const QString& folder) {
    return core::store::writeDirectory(*registry_, key, ui::pathText(folder)) || refused();
}

core::engines::Engine LauncherSettings::engineFor(const QString& quake2Folder) {
    const std::string folder = ui::pathText(quake2Folder);
    // A refused read becomes an empty string, so it takes the same path as a store with no engine
    // and shows no message.
    const std::string stored = core::store::readEngine(*registry_).value_or(std::string());
    if (auto engine = core::engines::storedEngine(folder, stored)) return *engine;
    // The folder's own program, as it always was: a start that fails says why.
    return core::engines::folderProgram(folder);
}

bool LauncherSettings::writeEngine(const std::string& engine) {
    return core::store::writeEngine(*registry_, engine) || refused();
}

namespace stored = core::servers::stored;

std::vector<core::servers::ServerAddress> LauncherSettings::favourites() {
    return stored::favourites(*registry_);
}

bool LauncherSettings::isFavourite(const core::servers::ServerAddress& address) {
    // The list is read afresh for each question, so a change made a moment ago counts.
    const auto list = favourites();
    return std::find(list.begin(), list.end(), address) != list.end();
}

void LauncherSettings::changeFavourite(const core::servers::ServerAddress& address, bool add) {
    const auto done = add ? stored::addFavourite(*registry_, address)
                          : stored::removeFavourite(*registry_, address);
    // Full and Refused are the only outcomes reported; any other counts as done and returns
    // quietly.
    if (done == stored::Change::Full)
        throw core::Error("Tarnwick keeps at most " + std::to_string(stored::kMostFavourites) +
                          " favourites: remove one first");
    if (done == stored::Change::Refused) throw core::Error(core::store::refusalMessage(*registry_));
}

std::vector<core::servers::ServerAddress> LauncherSettings::recentServers() {
    return stored::recent(*registry_);
}

void LauncherSettings::addRecent(const core::servers::ServerAddress& joined) {
    stored::addRecent(*registry_, joined);
}

std::vector<std::string> LauncherSettings::listSources() {
    return stored::listSources(*registry_);
}

void LauncherSettings::saveListSources(const std::vector<std::string>& entries) {
    if (!stored::saveListSources(*registry_, entries))
        throw core::Error(core::store::refusalMessage(*registry_));
}

std::vector<std::string> LauncherSettings::buddies() {
    return stored::buddies(*registry_);
}

void LauncherSettings::saveBuddies(const std::vector<std::string>& buddies) {
    const auto done = stored::saveBuddies(*registry_, buddies);
    if (done == stored::Change::Full)
        throw core::Error("Tarnwick keeps at most " + std::to_string(stored::kMostBuddies) +
                          " buddies");
    if (done == stored::Change::Refused) throw core::Error(core::store::refusalMessage(*registry_));
}

core::servers::PlayerProfile LauncherSettings::playerProfile() {
    return core::servers::storedProfile(*registry_);
}

void LauncherSettings::savePlayerProfile(const core::servers::PlayerProfile& profile) {
    if (!core::servers::saveProfile(*registry_, profile))
        throw core::Error(core::store::refusalMessage(*registry_));
}

// An explicit choice wins even when it is false: a player with three buddies who turned watching
// off stays unwatched. With no choice kept, one buddy or one favourite is enough, and the
// favourites are read only when there are no buddies.
bool LauncherSettings::watchFavourites() {
    // Until the player chooses: on once there is a buddy or a favourite.
    if (const auto chosen = stored::watchFavourites(*registry_)) return *chosen;
    return !buddies().empty() || !favourites().empty();
}

void LauncherSettings::saveWatchFavourites(bool watch) {
    stored::saveWatchFavourites(*registry_, watch);
}

bool LauncherSettings::keepInTray() {
    return stored::keepInTray(*registry_);
}

void LauncherSettings::saveKeepInTray(bool keep) {
    stored::saveKeepInTray(*registry_, keep);
}

core::servers::ServersView LauncherSettings::serversView(int sources, int columns) {
    return core::servers::readServersView(*registry_, sources, columns);
}

void LauncherSettings::saveServersView(const core::servers::ServersView& view) {
    core::servers::saveServersView(*registry_, view);
}

core::servers::ServersView LauncherSettings::demosView(int columns) {
    // The view has no sources, hence the 0, and its own key keeps it apart from the Servers
    // window's view in the same registry.
    return core::servers::readServersView(*registry_, 0, columns, core::servers::demosViewKey());
}

void LauncherSettings::saveDemosView(const core::servers::ServersView& view) {
    core::servers::saveServersView(*registry_, view, core::servers::demosViewKey());
}

int LauncherSettings::queriesInFlight() {
    return stored::queriesInFlight(*registry_);
}

void LauncherSettings::saveQueriesInFlight(int queries) {
    // A refusal is shown to the player but not thrown, so the caller carries on as after a
    // successful save.
    if (!stored::saveQueriesInFlight(*registry_, queries)) refused();
}

int LauncherSettings::slotWaitMinutes() {
    return stored::slotWaitMinutes(*registry_);
}

void LauncherSettings::saveSlotWaitMinutes(int minutes) {
    stored::saveSlotWaitMinutes(*registry_, minutes);
}
