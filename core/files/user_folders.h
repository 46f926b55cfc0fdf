#pragma once

#include <filesystem>

/** The user's folders on Linux, as the XDG base directories name them. */
namespace core::user_folders {

/** $HOME, else the account's home folder, else "/". */
std::filesystem::path home();
/** $XDG_CONFIG_HOME, else home/.config. */
std::filesystem::path configHome();
/** $XDG_DATA_HOME, else home/.local/share. */
std::filesystem::path dataHome();

} // namespace core::user_folders
