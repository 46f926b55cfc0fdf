#pragma once

#include "address.h"
#include "core/settings/registry.h"
#include "query_plan.h"

#include <optional>
#include <string>
#include <vector>

/**
 * The Servers window's lists in the settings store, under SOFTWARE\TARNWICK\Servers: the
 * favourites, the servers joined last (newest first) and the masters and lists the Internet
 * source asks. Each is a key with the values "1", "2"... A value that cannot be read is
 * skipped and kept; nothing else in the store changes. Each change is read, made and saved as
 * one step of the store, so that two Tarnwicks changing a list at once both keep their change.
 */
namespace core::servers::stored {

constexpr std::size_t kMostFavourites = 200;
constexpr std::size_t kMostRecent = 20;
constexpr std::size_t kMostListSources = 16;

std::vector<ServerAddress> favourites(Registry& registry);
/** Keeps the favourites; false (nothing lost in the window) when the store refuses. */
bool saveFavourites(Registry& registry, const std::vector<ServerAddress>& favourites);

/** How a change of a list went: made (or nothing to make), no room left, the store refused. */
enum class Change { Made, Full, Refused };
/** Adds a favourite to those kept now (nothing when it is there). */
Change addFavourite(Registry& registry, const ServerAddress& address);
/** Removes a favourite, under any spelling, from those kept now. */
Change removeFavourite(Registry& registry, const ServerAddress& address);

std::vector<ServerAddress> recent(Registry& registry);
/** Puts a joined server first among the recent ones. */
bool addRecent(Registry& registry, const ServerAddress& joined);

/** The masters and lists; their defaults while none are kept. */
std::vector<std::string> listSources(Registry& registry);
bool saveListSources(Registry& registry, const std::vector<std::string>& entries);

/** The buddies: names or patterns, at most kMostBuddies, each plain text cut to a name's length. */
constexpr std::size_t kMostBuddies = 200;
std::vector<std::string> buddies(Registry& registry);
/** Keeps the buddies (empty entries and copies dropped); Full when more than kMostBuddies. */
Change saveBuddies(Registry& registry, const std::vector<std::string>& buddies);

/** How long a wait for a free slot lasts, in minutes: kept, 10 until changed. */
constexpr int kSlotWaitMinutes = 10;
constexpr int kLongestSlotWaitMinutes = 120;
/** The minutes kept; the default when none are kept or what is kept cannot be used. */
int slotWaitMinutes(Registry& registry);
/** Keeps the minutes (1 to kLongestSlotWaitMinutes); false when the store refuses. */
bool saveSlotWaitMinutes(Registry& registry, int minutes);

/** How many status requests the Servers window keeps in flight: kept, 64 until changed. */
constexpr int kMostQueriesInFlight = 1000;
int queriesInFlight(Registry& registry);
/** Keeps the number (1 to kMostQueriesInFlight); false when the store refuses it. */
bool saveQueriesInFlight(Registry& registry, int queries);

/** Whether the watch on the player's servers runs, as the player chose; nullopt until then. */
std::optional<bool> watchFavourites(Registry& registry);
bool saveWatchFavourites(Registry& registry, bool watch);
/** Whether closing the main window leaves Tarnwick watching in the tray (off unless kept). */
bool keepInTray(Registry& registry);
bool saveKeepInTray(Registry& registry, bool keep);

} // namespace core::servers::stored
