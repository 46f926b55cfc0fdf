#include "core/installer/shortcut.h"

namespace core::shortcut {

// A Linux desktop lists the launcher through its menu entry instead.
std::string startMenuFile() {
    return {};
}

void create(const std::string&, const std::string&, const std::string&) {}

} // namespace core::shortcut
