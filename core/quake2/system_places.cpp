/*
 * Hands out copies of the places to search, the platform's built-in lists or the set given to
 * replace, with one mutex guarding that set.
 */
#include "core/quake2/system_places.h"

#include <mutex>

namespace core::system_places {
namespace {

std::mutex& placesLock() {
    static std::mutex lock;
    return lock;
}

// Gives a reference to shared state, so the caller must hold placesLock() while using it.
std::optional<Places>& replaced() {
    static std::optional<Places> places;
    return places;
}

} // namespace

Places current() {
    const std::lock_guard lock(placesLock());
    if (replaced()) return *replaced();
#ifdef _WIN32
    return {};
#else
    return {{"/usr/lib/quake2/quake2-engine", "/usr/lib/yamagi-quake2/quake2",
             "/usr/lib/quake2/quake2-engine-server", "/usr/lib/yamagi-quake2/q2ded"},
            {"/usr/share/games/quake2", "/usr/local/share/games/quake2"}};
#endif
}

void replace(std::optional<Places> places) {
    const std::lock_guard lock(placesLock());
    replaced() = std::move(places);
}

} // namespace core::system_places
