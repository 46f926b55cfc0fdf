#pragma once

#include <string>

/** The launcher's Start menu shortcut on Windows; Linux has its menu entry instead. */
namespace core::shortcut {

/** Tarnwick.lnk in the Start menu's Programs folder of all users; empty where there is none. */
std::string startMenuFile();

/**
 * Writes a shortcut to `program` that starts it in `folder` with the program's own icon.
 * A failure throws Error naming the shortcut and the system's reason.
 */
void create(const std::string& shortcut, const std::string& program, const std::string& folder);

} // namespace core::shortcut
