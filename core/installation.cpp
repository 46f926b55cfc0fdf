#include "installation.h"

#include "file.h"
#include "game_files.h"
#include "settings_store.h"
#include "text_files.h"

#include <cstdio>

namespace core::install {

void ensureInstallDirectory(const std::string& installDirectory) {
    if (!directoryExists(installDirectory)) createDirectory(installDirectory);
}

void copyPackagedFiles(const std::string& sourceDirectory, const std::string& installDirectory) {
    for (const PackagedFile& file : kPackagedFiles) {
        const std::string source = files::inDirectory(sourceDirectory, file.packaged);
        const std::string target = files::inDirectory(installDirectory, file.installed);
        if (sameFile(source, target)) continue;
        copyFile(source, target);
        if (file.program) makeExecutable(target);
    }
}

bool registerInstallation(Registry& registry, const std::string& installDirectory) {
    {
        const auto launcherKey = registry.openKey(store::kLauncherKey);
        if (!launcherKey) return false;
        launcherKey->writeString(store::kDirectoryValue, installDirectory);
    }
    const auto uninstallKey = registry.openKey(store::kUninstallKey);
    if (!uninstallKey) return false;
    uninstallKey->writeString("DisplayName", kDisplayName);
    uninstallKey->writeString("UninstallString",
                              files::inDirectory(installDirectory, "Uninst.exe"));
    return true;
}

} // namespace core::install

namespace core::install {

namespace {
std::string readValue(Registry& registry, const std::string& key, const std::string& name) {
    try {
        const auto opened = registry.openKey(key);
        return opened ? opened->readString(name) : std::string();
    } catch (const Error&) {
        return {};
    }
}
} // namespace

Removal uninstall(Registry& registry, const std::string& installDirectory) {
    Removal removal;
    for (const PackagedFile& file : kPackagedFiles) {
        const std::string installed = files::inDirectory(installDirectory, file.installed);
        if (std::remove(installed.c_str()) == 0) removal.files.push_back(installed);
    }
    removal.folder = removeEmptyDirectory(installDirectory);

    const std::string uninstaller = files::inDirectory(installDirectory, "Uninst.exe");
    if (readValue(registry, store::kUninstallKey, "UninstallString") == uninstaller)
        removal.uninstallEntry = registry.deleteKey(store::kUninstallKey);
    if (readValue(registry, store::kLauncherKey, store::kDirectoryValue) == installDirectory)
        removal.launcherDirectory =
            registry.deleteValue(store::kLauncherKey, store::kDirectoryValue);
    return removal;
}

} // namespace core::install
