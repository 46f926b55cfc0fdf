/*
 * Builds the requests for the fixed game starts and the launcher, and splits an argument string
 * into separate arguments. The builders start nothing: they fill in program, arguments and folder,
 * and leave leadingArguments empty. On POSIX, startLine() runs the arguments through
 * splitCommandLine() to build argv.
 */
#include "core/launch/launch.h"

namespace core {

namespace launches {
LaunchRequest deathmatch(const std::string& quake2Directory) {
    return {"quake2", "+deathmatch 1 +exec tarnwick.cfg", quake2Directory};
}
LaunchRequest eraser(const std::string& quake2Directory) {
    return {"quake2", "+set game eraser +exec tarnwick.cfg", quake2Directory};
}
LaunchRequest ctcServer(const std::string& quake2Directory) {
    return {"quake2.exe", " +set game ctc +exec server.cfg", quake2Directory};
}
LaunchRequest ctcClient(const std::string& quake2Directory) {
    return {"quake2.exe", "+set game ctc", quake2Directory};
}
LaunchRequest tarnwick(const std::string& installDirectory) {
    return {"Tarnwick.exe", "", installDirectory};
}
} // namespace launches

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::string current;
    // Kept apart from `current` being empty, so that a quoted empty string "" still yields an
    // argument.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            // Runs of blanks and leading ones add no arguments: " +set game ctc" gives three.
            if (inArgument) args.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\')
                ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                // 2n backslashes and a quote: n backslashes, the quote toggles;
                // 2n+1 backslashes and a quote: n backslashes and a literal quote.
                current.append(slashes / 2, '\\');
                // Three backslashes and a quote give one backslash and a literal quote; after an
                // even count the quote stays unread, and the next pass toggles `quoted`.
                if (slashes % 2) current += '"', ++i;
            } else {
                current.append(slashes, '\\');
            }
        } else if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"'; // "" inside quotes is a literal quote
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current += c;
            ++i;
        }
    }
    // The last argument has no blank after it; an unclosed quote simply runs to the end of the
    // line.
    if (inArgument) args.push_back(std::move(current));
    return args;
}

} // namespace core
