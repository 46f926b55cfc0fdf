/*
 * Installs by copying the packaged files and recording the folder in the settings, and uninstalls
 * by undoing both. The two settings written by registerInstallation are the ones uninstall
 * compares with its own folder, so the texts must be built the same way on both sides. Removal
 * collects what was really removed.
 */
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
        // When the setup runs from the installation folder, source and target are one file and
        // there is nothing to copy.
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
    // A failure here leaves the launcher folder recorded, since it was written before.
    if (!uninstallKey) return false;
    uninstallKey->writeString("DisplayName", kDisplayName);
    uninstallKey->writeString("UninstallString",
                              files::inDirectory(installDirectory, "Uninst.exe"));
    return true;
}

} // namespace core::install

namespace core::install {

namespace {
// A value as it stands, for removal: nothing is created; a refusing store throws.
std::string existingValue(Registry& registry, const std::string& key, const std::string& name) {
    // Only the read is inside the try, so an error thrown while opening the key reaches the
    // caller.
    const auto opened = registry.openExistingKey(key);
    if (!opened) return {};
    try {
        return opened->readString(name);
    } catch (const Error&) {
        return {}; // a value of another kind was not written by an installation
    }
}
} // namespace

Removal uninstall(Registry& registry, const std::string& installDirectory) {
    // The settings go first, so that nothing is removed when they cannot be updated.
    Removal removal;
    const std::string uninstaller = files::inDirectory(installDirectory, "Uninst.exe");
    // The entry is deleted only when it names this very uninstaller; one that belongs to another
    // folder stays.
    if (existingValue(registry, store::kUninstallKey, "UninstallString") == uninstaller) {
        if (!registry.deleteKey(store::kUninstallKey))
            throw Error("The uninstall entry cannot be removed from the settings");
        removal.uninstallEntry = true;
    }
    if (existingValue(registry, store::kLauncherKey, store::kDirectoryValue) == installDirectory) {
        if (!registry.deleteValue(store::kLauncherKey, store::kDirectoryValue))
            throw Error("The launcher folder cannot be removed from the settings");
        removal.launcherDirectory = true;
    }

    for (const PackagedFile& file : kPackagedFiles) {
        const std::string installed = files::inDirectory(installDirectory, file.installed);
        // A file that is missing or cannot be removed is left out of the list and does not stop
        // the rest.
        if (std::remove(installed.c_str()) == 0) removal.files.push_back(installed);
    }
    // Comes last, since the folder can only be empty once its files are gone.
    removal.folder = removeEmptyDirectory(installDirectory);
    return removal;
}

} // namespace core::install
