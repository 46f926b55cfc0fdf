#include "hosting.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "server_lists.h"

#include <charconv>
#include <random>

namespace core::servers {

std::vector<std::string> defaultMasters() {
    return masterAddresses(defaultListSources());
}

std::string settingProblem(std::string_view what, std::string_view text) {
    const std::string name = "The server's " + std::string(what);
    // A text of exactly 63 characters still passes.
    if (text.size() > kMostSettingLength)
        return name + " is longer than " + std::to_string(kMostSettingLength) +
               " characters, which the game does not keep";
    for (const char c : text) {
        if (c == '"' || c == ';' || c == '\\' || c == '\r' || c == '\n' ||
            static_cast<unsigned char>(c) < 0x20)
            return name +
                   " cannot hold quotes, semicolons, backslashes or line breaks: they would end "
                   "its line in the executed file and run console commands";
    }
    return {};
}

int readPort(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is no digit, so `27910x` parses as 27910 but
    // leaves `end` short of the text's end. Blanks, a leading `+`, an empty text and a number too
    // big for int are refused here as well.
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        throw Error("The server's port must be a number from 1 to 65535");
    return port;
}

std::vector<std::string> configLines(const Hosting& hosting) {
    std::vector<std::string> lines;
    if (!hosting.hostname.empty()) lines.push_back("set hostname \"" + hosting.hostname + "\"");
    if (!hosting.password.empty()) lines.push_back("set password \"" + hosting.password + "\"");
    if (hosting.announce) {
        lines.emplace_back("set public 1");
        std::string masters = "setmaster";
        // All masters go on one `setmaster` line, separated by blanks.
        for (const std::string& master : hosting.masters)
            masters += " " + master;
        lines.push_back(std::move(masters));
    }
    return lines;
}

namespace {
// Where the first `map` line of an executed file starts, else its end. A dedicated server
// holds back every command after `map` until a player has entered, so its name, password
// and announcement go before it.
std::size_t mapLineAt(const std::string& bytes) {
    for (std::size_t line = 0; line < bytes.size();) {
        // Compared only at the start of a line and with the blank included, so neither `set map x`
        // nor `maplist` is taken for it.
        if (bytes.compare(line, 4, "map ") == 0) return line;
        const std::size_t end = bytes.find('\n', line);
        if (end == std::string::npos) break;
        line = end + 1;
    }
    return bytes.size();
}

// Q2PRO takes its port as net_port, also its Windows programs started as the folder's own.
bool isQ2pro(const engines::Engine& engine) {
    if (engine.kind == engines::Kind::Q2pro) return true;
    const std::string name = ascii::lower(engine.program);
    const std::size_t slash = name.find_last_of("\\/");
    // Only the file name counts: `q2pro/quake2.exe` is no match through its folder,
    // `games/q2pro.exe` is one.
    return name.find("q2pro", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}
} // namespace

std::string portArguments(engines::Kind kind, int port) {
    if (port == kDefaultServerPort) return {};
    const char* name = kind == engines::Kind::Q2pro ? "net_port" : "port";
    return std::string("+set ") + name + " " + std::to_string(port);
}

void host(run_plan::RunPlan& plan, const Hosting& hosting, const engines::Engine& engine) {
    // Both texts are checked before the plan is touched, so a refusal leaves it as it was.
    for (const auto& [what, text] :
         {std::pair{"name", &hosting.hostname}, std::pair{"password", &hosting.password}})
        if (std::string problem = settingProblem(what, *text); !problem.empty())
            throw Error(problem);
    // A plan without files gets no settings, but its port and dedicated flag are still set below.
    if (const auto lines = configLines(hosting); !lines.empty() && !plan.files.empty()) {
        std::string& bytes = plan.files.front().bytes;
        bytes.insert(mapLineAt(bytes), run_plan::configBytes(lines));
        // A file that holds a password is marked secret; one with only a name or masters is not.
        plan.files.front().secret = !hosting.password.empty();
    }
    // A program recognised by its file name overrides the engine's kind, since the kind picks the
    // variable that carries the port.
    const engines::Kind kind = isQ2pro(engine) ? engines::Kind::Q2pro : engine.kind;
    if (const std::string port = portArguments(kind, hosting.port); !port.empty())
        plan.start.arguments += " " + port;
    plan.serverPort = hosting.port;
    plan.dedicated = startsDedicatedServer(engine, plan.start);
}

std::string randomRconPassword() {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    // The bounds are inclusive, hence the minus one: 62 characters give indexes 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string password;
    for (int i = 0; i < 16; ++i)
        password += kLetters[pick(source)];
    return password;
}

void giveRemoteConsole(run_plan::RunPlan& plan, const std::string& password) {
    // With no file to carry the password, the plan's rconPassword stays unset too, so the plan
    // does not name a password the server never received.
    if (plan.files.empty()) return;
    if (std::string problem = settingProblem("password", password); !problem.empty())
        throw Error(problem);
    std::string& bytes = plan.files.front().bytes;
    // The place is searched for anew, because lines that host() inserted have moved the `map`
    // line; after host() this line lands behind those and still before `map`.
    bytes.insert(mapLineAt(bytes),
                 run_plan::configBytes({"set rcon_password \"" + password + "\""}));
    plan.files.front().secret = true;
    plan.rconPassword = password;
}

namespace {
// Where each word of a command line starts and ends, split as Windows splits it: blanks
// outside double quotes separate (a quote after an odd run of backslashes is no quote).
std::vector<std::pair<std::size_t, std::size_t>> wordSpans(std::string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    bool quoted = false;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (start != std::string_view::npos) spans.emplace_back(start, i);
            start = std::string_view::npos;
            continue;
        }
        if (start == std::string_view::npos) start = i;
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\')
                ++slashes, ++i;
            if (i < line.size() && line[i] == '"' && slashes % 2 == 0)
                quoted = !quoted;
            else if (i >= line.size() || line[i] != '"')
                --i; // look at this one again
        } else if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"')
                ++i;
            else
                quoted = !quoted;
        }
    }
    if (start != std::string_view::npos) spans.emplace_back(start, line.size());
    return spans;
}
} // namespace

ExtraRconPassword extraRconPassword(std::string_view extra) {
    const auto spans = wordSpans(extra);
    const auto word = [&](std::size_t i) {
        const auto words =
            splitCommandLine(extra.substr(spans[i].first, spans[i].second - spans[i].first));
        return words.empty() ? std::string() : words.front();
    };
    ExtraRconPassword found{std::nullopt, std::string(extra)};
    for (std::size_t i = spans.size(); i-- >= 3;) {
        const std::size_t set = i - 2;
        if (ascii::lower(word(set)) != "+set" || ascii::lower(word(set + 1)) != "rcon_password")
            continue;
        found.password = word(i);
        // The words go with the blanks before them (or after them, at the start).
        std::size_t from = spans[set].first, to = spans[i].second;
        if (set > 0)
            from = spans[set - 1].second;
        else if (i + 1 < spans.size())
            to = spans[i + 1].first;
        found.withoutIt = std::string(extra.substr(0, from)) + std::string(extra.substr(to));
        break;
    }
    return found;
}

bool startsDedicatedServer(const engines::Engine& engine, const LaunchRequest& start) {
    if (engine.dedicated) return true;
    const auto args = run_plan::arguments(start);
    // The bound keeps all three reads inside the list. Any value but `0` counts, so `+set
    // dedicated 2` is a dedicated start too.
    for (std::size_t i = 0; i + 2 < args.size(); ++i)
        if (args[i] == "+set" && args[i + 1] == "dedicated" && args[i + 2] != "0") return true;
    return false;
}

LaunchRequest joinStart(const std::string& quake2Folder, std::string_view game,
                        const std::string& address, const std::string& execFile, bool spectator) {
    std::string arguments = "+connect " + address;
    if (!execFile.empty()) arguments = "+exec " + execFile + " " + arguments;
    // Before the file, which sets the spectator password in its place where there is one.
    if (spectator) arguments = "+set spectator 1 " + arguments;
    if (game != "baseq2") arguments = "+set game " + std::string(game) + " " + arguments;
    // A client opens a server socket as well, on `port` (27910 unless set) and, on Linux, with
    // SO_REUSEADDR: beside a server of this computer on that port it takes the server's packets
    // and never connects. Port 0 is any free port.
    arguments = "+set port 0 " + arguments;
    return {engines::folderProgram(quake2Folder).program, arguments, quake2Folder};
}

} // namespace core::servers
