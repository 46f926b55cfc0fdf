#include "LauncherSettings.h"

#include "SecretFiles.h"

#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/text.h"

LauncherSettings::LauncherSettings(std::unique_ptr<core::Registry> registry)
    : registry_(std::move(registry)), secretFiles_(std::make_unique<SecretFiles>(*registry_)) {}

LauncherSettings::~LauncherSettings() = default;

bool LauncherSettings::refused() const {
    ui::Application::instance().showMessage(
        QString::fromStdString(core::store::refusalMessage(*registry_)));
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
    const std::string stored = core::store::readEngine(*registry_).value_or(std::string());
    if (auto engine = core::engines::storedEngine(folder, stored)) return *engine;
    // The folder's own program, as it always was: a start that fails says why.
    return core::engines::folderProgram(folder);
}

bool LauncherSettings::writeEngine(const std::string& engine) {
    return core::store::writeEngine(*registry_, engine) || refused();
}
