/*
 * Installs, registers and removes the program: files are copied by a table, registry keys and
 * desktop entries record the installation, and uninstall takes both away again. Ownership is
 * decided by comparing stored folders with the given one, or stored commands and entries with text
 * built again for that folder, so the text builders serve both writing and removal. The steps of
 * an installation are separate calls, and the folder must exist before files are copied into it.
 * uninstall collects what it did in a Removal, which removalReport turns into lines. boxText
 * stands apart and breaks long messages around Windows paths.
 */
#include "core/installer/installation.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/files/text_files.h"
#include "core/installer/shortcut.h"
#include "core/settings/settings_store.h"

#ifndef _WIN32
#include "core/files/user_folders.h"
#endif

#include <cstdio>
#include <filesystem>

namespace core::install {

void ensureInstallDirectory(const std::string& installDirectory) {
    // Only the last folder level is created, so a missing parent makes this throw; a folder
    // already there is kept with its contents.
    if (!directoryExists(installDirectory)) createDirectory(installDirectory);
}

void copyPackagedFiles(const std::string& sourceDirectory, const std::string& installDirectory) {
    for (const PackagedFile& file : kPackagedFiles) {
        const std::string source = files::inDirectory(sourceDirectory, file.packaged);
        const std::string target = files::inDirectory(installDirectory, file.installed);
        // Run from the installed folder itself, source and target can be one file, which needs no
        // copy.
        if (sameFile(source, target)) continue;
        copyFile(source, target, Links::Replace); // a link planted in the folder is not followed
        // The permission is set after the copy, because the copy puts a new file in the target's
        // place.
        if (file.program) makeExecutable(target);
    }
}

namespace {

// A value of a desktop entry: its backslashes and control characters escaped.
std::string desktopString(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// One argument of an entry's Exec line: quoted, its reserved characters escaped.
std::string execArgument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A desktop entry reads "%" in Exec as the start of a field code, such as the %u that
        // menuEntryText adds, so a literal one is doubled.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    // Two layers of escaping apply, the argument's first and the entry value's second, since a
    // reader undoes them in the opposite order. One backslash thus becomes two and then four, and
    // "$" becomes a backslash and "$", then two backslashes and "$".
    return desktopString(quoted + "\"");
}

// An empty path means that the platform has no such entry; writeMenuEntry and uninstall then skip
// theirs.
std::string menuEntryFile() {
#ifdef _WIN32
    return {};
#else
    return (user_folders::dataHome() / "applications" / "org.tarnwick.TarnwickLocal.desktop")
        .string();
#endif
}

// uninstall compares the file on disk with this text byte for byte, so after a change of wording
// here, entries written with the old wording no longer match and stay behind. Only Exec takes
// execArgument; Path and Icon are plain values and need just the escaping of desktopString.
std::string menuEntryText(const std::string& installDirectory) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarnwick\n"
           "Comment=Set up and start Quake 2 multiplayer games\n"
           "Exec=" +
           execArgument(files::inDirectory(installDirectory, "Tarnwick.exe")) +
           " %u\n"
           "Path=" +
           desktopString(installDirectory) +
           "\n"
           "Icon=" +
           desktopString(files::inDirectory(installDirectory, kIconFile)) +
           "\n"
           "Terminal=false\n"
           "Categories=Game;ActionGame;\n"
           "MimeType=x-scheme-handler/quake2;\n";
}

void writeMenuEntry(const std::string& installDirectory) {
    const std::string entry = menuEntryFile();
    if (entry.empty()) return;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(entry).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The second test covers a path that exists as something other than a folder, where ec may
    // hold no message to show.
    if (ec || !directoryExists(folder.string()))
        throw Error("Cannot create the menu folder " + folder.string() + ": " +
                    (ec ? ec.message() : std::string("it is not a folder")));
    // A FileError carries just a code, so it is thrown again as an Error that also names the
    // entry.
    try {
        File file = File::createForWriting(entry, Links::Replace);
        const std::string text = menuEntryText(installDirectory);
        file.write(text.data(), text.size());
        file.close();
    } catch (const FileError& e) {
        throw Error("Cannot create the menu entry " + entry + ": " + fileErrorText(e.code()));
    }
}

// Nothing changes at `path` until close() renames the finished temporary file into place, so
// leaving out that call would lose the bytes. A link at `path` is replaced, not written through.
void writeWholeFile(const std::string& path, std::string_view bytes) {
    File file = File::createForWriting(path, Links::Replace);
    file.write(bytes.data(), bytes.size());
    file.close();
}

// The launcher folder is recorded before the uninstall key is opened, so false can also mean that
// the first record was already written.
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
#ifdef _WIN32
    for (const auto& [name, value] : appsAndFeaturesValues(installDirectory))
        uninstallKey->writeString(name, value);
    // The size is measured on disk, so the packaged files must have been copied before this call.
    uninstallKey->writeNumber("EstimatedSize", installedSizeKiB(installDirectory));
#endif
    return true;
}

std::vector<std::pair<std::string, std::string>>
appsAndFeaturesValues(const std::string& installDirectory) {
    return {{"DisplayIcon", files::inDirectory(installDirectory, "Tarnwick.exe")},
            {"DisplayVersion", TARNWICK_VERSION},
            {"Publisher", "The Tarnwick developers"},
            {"InstallLocation", installDirectory}};
}

std::uint32_t installedSizeKiB(const std::string& installDirectory) {
    std::uintmax_t bytes = 0;
    for (const PackagedFile& file : kPackagedFiles) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(
            toPath(files::inDirectory(installDirectory, file.installed)), ec);
        // On failure file_size returns the largest value of its type, so only a size read without
        // error is added; a missing file counts as nothing.
        if (!ec) bytes += size;
    }
    // Rounds up to whole KiB: 1 byte gives 1, 1024 bytes give 1 and 1025 bytes give 2.
    return static_cast<std::uint32_t>((bytes + 1023) / 1024);
}

// Windows puts the clicked link or the opened demo in place of %1. Removal recognises its own
// handlers by this same command, so links and demos both depend on its exact form, letter case
// aside.
std::string linkCommand(const std::string& installDirectory) {
    return "\"" + files::inDirectory(installDirectory, "Tarnwick.exe") + "\" \"%1\"";
}

bool registerLinkHandler([[maybe_unused]] Registry& registry,
                         [[maybe_unused]] const std::string& installDirectory) {
#ifdef _WIN32
    try {
        // Both keys are opened before anything is written, so a key that is not given leaves no
        // half-filled handler values.
        const auto scheme = registry.openKey(kLinkKey);
        const auto command = registry.openKey(kLinkKey + "\\shell\\open\\command");
        if (!scheme || !command) return false;
        scheme->writeString("", "URL:Quake 2 server");
        // The presence of this value, though empty, is what marks the key as a URL scheme for
        // Windows.
        scheme->writeString("URL Protocol", "");
        command->writeString("", linkCommand(installDirectory));
    } catch (const Error&) {
        return false;
    }
#endif
    return true;
}

void createStartMenuShortcut(const std::string& installDirectory) {
    const std::string link = shortcut::startMenuFile();
    if (link.empty()) return;
    shortcut::create(link, files::inDirectory(installDirectory, "Tarnwick.exe"), installDirectory);
}

} // namespace core::install

namespace core::install {

namespace {
// A value as it stands, for removal: nothing is created; a refusing store throws.
std::string existingValue(Registry& registry, const std::string& key, const std::string& name) {
    // Opening stands outside the try on purpose of the contract: an Error from the store itself
    // reaches the caller, while one from reading the value below counts as no value.
    const auto opened = registry.openExistingKey(key);
    if (!opened) return {};
    try {
        return opened->readString(name);
    } catch (const Error&) {
        return {}; // a value of another kind was not written by an installation
    }
}
} // namespace

// Whether the uninstall command names the uninstaller in `folder`: the folder by its name, as
// the platform compares names, never by the file's identity (a hard link shares it).
bool namesUninstaller(const std::string& command, const std::string& folder) {
    // The whole command is taken as a bare path, without quotes or arguments, just as
    // registerInstallation stores it: C:\Games\Tarnwick\Uninst.exe splits into the program's name
    // and the folder C:\Games\Tarnwick.
    const std::filesystem::path program = toPath(command);
    return !command.empty() && ascii::equalsNoCase(pathText(program.filename()), "Uninst.exe") &&
           sameFolderName(pathText(program.parent_path()), folder);
}

std::optional<std::string> otherInstallation(Registry& registry,
                                             const std::string& installDirectory) {
    std::string registered;
    try {
        registered = existingValue(registry, store::kLauncherKey, store::kDirectoryValue);
    } catch (const Error&) {
        return std::nullopt; // a store that refuses says so when the installation is recorded
    }
    // No other installation is reported when none is recorded, when the record names this same
    // folder, as on a repeated installation, or when the recorded folder no longer exists.
    if (registered.empty() || sameFolderName(registered, installDirectory) ||
        !directoryExists(registered))
        return std::nullopt;
    return registered;
}

std::string notRegisteredReason(Registry& registry, const std::string& installDirectory) {
    const std::string command = existingValue(registry, store::kUninstallKey, "UninstallString");
    const std::string registered =
        existingValue(registry, store::kLauncherKey, store::kDirectoryValue);
    // An empty reason means that uninstall would accept the folder: these are its two ownership
    // tests, and either one is enough.
    if (namesUninstaller(command, installDirectory) ||
        (!registered.empty() && sameFolderName(registered, installDirectory)))
        return {};
    if (registered.empty())
        return "The settings name no Tarnwick installation, so this uninstaller in " +
               installDirectory + " removes nothing. Remove the folder by hand";
    return "Tarnwick is registered in " + registered + ", not in " + installDirectory +
           ", so this uninstaller removes nothing: use the one in " + registered +
           ", or remove this folder by hand";
}

Removal uninstall(Registry& registry, const std::string& installDirectory) {
    // The two records are judged separately, because they can name different folders. One match
    // allows the removal, but only the matching record is deleted, so another installation keeps
    // its own.
    const bool ownEntry = namesUninstaller(
        existingValue(registry, store::kUninstallKey, "UninstallString"), installDirectory);
    const std::string launcherFolder =
        existingValue(registry, store::kLauncherKey, store::kDirectoryValue);
    const bool ownFolder =
        !launcherFolder.empty() && sameFolderName(launcherFolder, installDirectory);
    if (!ownEntry && !ownFolder)
        throw Error(installDirectory +
                    " is not the Tarnwick installation that the settings name, so nothing was "
                    "removed");

    // The settings go first, so that nothing is removed when they cannot be updated.
    Removal removal;
    if (ownEntry) {
        if (!registry.deleteKey(store::kUninstallKey))
            throw Error("The uninstall entry cannot be removed from the settings");
        removal.uninstallEntry = true;
    }
    if (ownFolder) {
        if (!registry.deleteValue(store::kLauncherKey, store::kDirectoryValue))
            throw Error("The launcher folder cannot be removed from the settings");
        removal.launcherDirectory = true;
    }

    for (const PackagedFile& file : kPackagedFiles) {
        const std::string installed = files::inDirectory(installDirectory, file.installed);
        // A file that was already absent lands in neither list; one that is still there after a
        // failed removal is listed only if the system agrees to remove it at restart.
        if (std::remove(installed.c_str()) == 0)
            removal.files.push_back(installed);
        else if (fileExists(installed) &&
                 removeAtRestart(installed)) // Windows: the running uninstaller
            removal.atRestart.push_back(installed);
    }
    // The quake2:// links go only where they still open this installation's Tarnwick.
    const std::string command = kLinkKey + "\\shell\\open\\command";
    // The innermost key goes first and its parents follow. The first refusal ends the chain, and
    // linkHandler is then false even though some keys may be gone.
    if (ascii::equalsNoCase(existingValue(registry, command, ""), linkCommand(installDirectory)))
        removal.linkHandler =
            registry.deleteKey(command) && registry.deleteKey(kLinkKey + "\\shell\\open") &&
            registry.deleteKey(kLinkKey + "\\shell") && registry.deleteKey(kLinkKey);
    // The Start menu shortcut (Windows) goes with the installation it starts.
    if (const std::string link = shortcut::startMenuFile(); !link.empty())
        removal.shortcut = std::remove(link.c_str()) == 0;
    const std::string icon = files::inDirectory(installDirectory, kIconFile);
    if (std::remove(icon.c_str()) == 0) removal.files.push_back(icon);
    // The menu entry goes only when it is this installation's own.
    const std::string entry = menuEntryFile();
    if (!entry.empty()) {
        const std::string expected = menuEntryText(installDirectory);
        // Reading one byte past the expected length exposes a file with text added at its end,
        // which is then kept.
        removal.menuEntry = readFileStart(entry, expected.size() + 1) == expected &&
                            std::remove(entry.c_str()) == 0;
    }
    // This comes after the file removals because only an empty folder can go; a file of the user's
    // in it keeps the folder.
    removal.folder = removeEmptyDirectory(installDirectory);
    // The folder is queued after its files, since it must be empty by the time the system reaches
    // it.
    if (!removal.folder && !removal.atRestart.empty() && removeAtRestart(installDirectory))
        removal.atRestart.push_back(installDirectory);
    return removal;
}

namespace {
constexpr const char* kDemoProgram = "Tarnwick.Demo";
} // namespace

bool registerDemoFileType(Registry& registry, const std::string& installDirectory) {
    try {
        const auto type = registry.openKey(kDemoTypeKey);
        const auto program = registry.openKey(kDemoProgramKey);
        const auto icon = registry.openKey(kDemoProgramKey + "\\DefaultIcon");
        const auto command = registry.openKey(kDemoProgramKey + "\\shell\\open\\command");
        // All four keys must be open before the first value is written.
        if (!type || !program || !icon || !command) return false;
        program->writeString("", "Quake 2 demo");
        // The ",0" selects the first icon inside the program file.
        icon->writeString("", files::inDirectory(installDirectory, "Tarnwick.exe") + ",0");
        command->writeString("", linkCommand(installDirectory));
        // The file type is pointed at the program entry last, once its icon and command are in
        // place.
        type->writeString("", kDemoProgram);
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool removeDemoFileType(Registry& registry, const std::string& installDirectory) {
    try {
        const std::string command = kDemoProgramKey + "\\shell\\open\\command";
        if (!ascii::equalsNoCase(existingValue(registry, command, ""),
                                 linkCommand(installDirectory)))
            return false; // another installation's, or another program's
        bool removed = true;
        // deleteKey stands before "&& removed" so that every key is tried even after a failure; in
        // the other order the first refusal would skip the rest. The inner keys come before the
        // keys that hold them.
        for (const std::string& key :
             {command, kDemoProgramKey + "\\shell\\open", kDemoProgramKey + "\\shell",
              kDemoProgramKey + "\\DefaultIcon", kDemoProgramKey})
            removed = registry.deleteKey(key) && removed;
        // Another program may have taken over the file type since, so the value goes only while it
        // still names this program entry.
        if (existingValue(registry, kDemoTypeKey, "") == kDemoProgram)
            removed = registry.deleteValue(kDemoTypeKey, "") && removed;
        return removed;
    } catch (const Error&) {
        return false;
    }
}

// uninstall does not set demoFileType or startAtLogin, so their lines depend on the caller storing
// those results in the Removal. The closing line is added in any case.
std::vector<std::string> removalReport(const Removal& removal,
                                       const std::string& installDirectory) {
    std::vector<std::string> lines;
    for (const auto& file : removal.files)
        lines.push_back("Removed " + file);
    if (removal.folder) lines.push_back("Removed the folder " + installDirectory);
    if (removal.uninstallEntry) lines.emplace_back("Removed the uninstall entry");
    if (removal.launcherDirectory) lines.emplace_back("Removed the launcher directory setting");
    if (removal.menuEntry) lines.emplace_back("Removed the menu entry");
    if (removal.shortcut) lines.emplace_back("Removed the Start menu shortcut");
    if (removal.linkHandler) lines.emplace_back("Removed the handler of quake2:// links");
    if (removal.demoFileType) lines.emplace_back("Removed the opening of .dm2 demos");
    if (removal.startAtLogin) lines.emplace_back("Removed Tarnwick's start at login");
    for (const auto& rest : removal.atRestart)
        lines.push_back("Windows removes " + rest + " when it restarts");
    lines.emplace_back("Tarnwick is uninstalled.");
    return lines;
}

namespace {
constexpr std::size_t kBoxLine = 48; // characters a narrow box shows on a line before it wraps

// `at` must lie inside the line. A path starts with a drive, as in "C:\", or with the two
// backslashes of a network path.
bool startsPath(std::string_view line, std::size_t at) {
    const char letter = static_cast<char>(ascii::lower(line[at]));
    const bool drive = at + 2 < line.size() && letter >= 'a' && letter <= 'z' &&
                       line[at + 1] == ':' && line[at + 2] == '\\';
    return drive || line.substr(at, 2) == "\\\\";
}

// Where the path that starts at `from` ends: before the punctuation that closes its clause.
std::size_t pathEnd(std::string_view line, std::size_t from) {
    for (std::size_t at = from; at < line.size(); ++at) {
        // Punctuation ends a path only before a space or the line's end, so the dot in
        // "Uninst.exe" and the space in "C:\My Games" stay part of it.
        const bool closing = line[at] == ',' || line[at] == '?' || line[at] == '.';
        if (closing && (at + 1 == line.size() || line[at + 1] == ' ')) return at;
    }
    return line.size();
}

// Puts each path of a long line on a line of its own, so that it is not broken in the middle at a
// space before it. "Tarnwick is registered in C:\Games\Tarnwick, not in D:\Tarnwick" becomes four
// lines: "Tarnwick is registered in", "C:\Games\Tarnwick,", "not in" and "D:\Tarnwick".
std::string boxLine(std::string_view line) {
    if (line.size() <= kBoxLine) return std::string(line);
    std::string out;
    std::size_t at = 0;
    while (at < line.size()) {
        // A path counts only at the line's start or after a space; other characters are copied one
        // by one.
        if (!(at == 0 || line[at - 1] == ' ') || !startsPath(line, at)) {
            out += line[at++];
            continue;
        }
        // The space before the path turns into the break. Right after another path the break is
        // already there, so no blank line arises.
        if (!out.empty() && out.back() == ' ') out.back() = '\n';
        const std::size_t end = pathEnd(line, at);
        out.append(line.substr(at, end - at));
        at = end;
        if (at < line.size()) out += line[at++]; // the closing punctuation stays with the path
        if (at < line.size() && line[at] == ' ') {
            out += '\n';
            ++at;
        }
    }
    return out;
}
} // namespace

std::string boxText(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // Each line is measured by itself and the breaks already in the text are kept. For the
        // last line `end` is npos, and substr cuts the oversized length to what remains.
        out += boxLine(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

} // namespace core::install
