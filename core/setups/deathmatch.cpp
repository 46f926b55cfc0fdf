#include "core/setups/deathmatch.h"

namespace core {

unsigned dmflagsValue(const DeathmatchOptions& options) {
    unsigned value = 0;
    // Each bit occurs once in the table, so adding equals OR-ing. The initially checked rules give
    // 4 + 8 + 16 + 32768 = 32796.
    for (std::size_t i = 0; i < kDeathmatchFlags.size(); ++i)
        if (options.flags[i]) value += kDeathmatchFlags[i].bit;
    return value;
}

std::int32_t numberBoxValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text, spaces alone or a lone sign end here.
    if (i == text.size()) return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 2147483647) return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

namespace config_lines {

namespace {
// The crosshair and hand digits stand in column 36.
std::string digitInColumn36(std::string_view key, int position, int whenNoSelection) {
    std::string line(key);
    // "set crosshair" has 13 characters and gets 22 spaces; a key longer than 35 would be cut.
    line.resize(35, ' ');
    return line + std::to_string(position == kNoSelection ? whenNoSelection : position);
}
} // namespace

std::string dmflags(const DeathmatchOptions& options) {
    return "set dmflags " + std::to_string(dmflagsValue(options));
}
std::string deathmatch() {
    return "set deathmatch 1";
}
std::string maxClients(const DeathmatchOptions& options) {
    return "set maxclients " + std::to_string(options.maxClients);
}
std::string fragLimit(const DeathmatchOptions& options) {
    return "set fraglimit " + std::to_string(options.fragLimit);
}
std::string timeLimit(const DeathmatchOptions& options) {
    return "set timelimit " + std::to_string(options.timeLimit);
}
std::string map(std::string_view mapName) {
    return "map " + std::string(mapName);
}
std::string name(const PlayerSetup& player) {
    // The game reads `set name two words` as set's four-word form and refuses it: a value
    // with a blank is quoted so that it is read whole. Any other stays as it was typed.
    const bool blank = player.name.find_first_of(" \t") != std::string::npos;
    const bool quotable = blank && player.name.find('"') == std::string::npos;
    return "set name " + (quotable ? '"' + player.name + '"' : player.name);
}
std::string crosshair(const PlayerSetup& player) {
    return digitInColumn36("set crosshair", player.crosshair, 1);
}
std::string hand(const PlayerSetup& player) {
    return digitInColumn36("set hand", player.hand, 0);
}

} // namespace config_lines

} // namespace core
