#pragma once

#include "core/settings/registry.h"

#include <string>

/**
 * Tarnwick started in the tray at login, when the player asks: an XDG autostart entry of the
 * user's on Linux, the user's Run value on Windows, each starting the program with `--tray`.
 */
namespace core::install {

/** The user's autostart entry (Linux); empty on Windows. */
std::string autostartFile();
/** Where Windows starts a user's programs at login, and Tarnwick's value there. */
inline const std::string kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::string kRunValue = "Tarnwick";

/** What starts `program` at login: the Run value's command line. */
std::string autostartCommand(const std::string& program);
/** The autostart entry that starts `program` at login. */
std::string autostartEntryText(const std::string& program);

/** Whether Tarnwick starts at login, from `userRegistry` (the user's keys) or the entry. */
bool startsAtLogin(Registry& userRegistry);
/** Starts `program` at login, or no longer; false when that could not be written. */
bool setStartAtLogin(Registry& userRegistry, const std::string& program, bool on);
/** Removes what starts `program` at login, only where it starts that one; whether it did. */
bool removeStartAtLogin(Registry& userRegistry, const std::string& program);

} // namespace core::install
