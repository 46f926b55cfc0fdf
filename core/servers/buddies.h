#pragma once

#include "status.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/**
 * The player's buddies: names or patterns (`*` for any run of characters), compared with a
 * player's name as plain text (the game's high-bit colouring cleared) and without case.
 */
namespace core::servers {

/** Whether `name` (a player's, from a server) is what `pattern` (a buddy entry) names. */
bool namesBuddy(std::string_view pattern, std::string_view name);

/** The players of `status` that one of `buddies` names, as plain text, in the order sent. */
std::vector<std::string> buddiesPlaying(const Status& status,
                                        const std::vector<std::string>& buddies);

/** The buddies each server had at its last answer, so that those who came since are told. */
class BuddySightings {
  public:
    /** The buddies in `playing` on `server` that were not there at its last answer. */
    std::vector<std::string> arrived(const std::string& server,
                                     const std::vector<std::string>& playing);

  private:
    std::map<std::string, std::set<std::string>> seen_;
};

} // namespace core::servers
