#include "core/servers/kept_servers.h"

#include "core/errors.h"
#include "core/files/file.h"
#include "core/servers/remote_console.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace core::servers {

namespace {
constexpr std::string_view kHeader = "tarnwick kept servers 2";
constexpr std::string_view kFirstHeader = "tarnwick kept servers 1"; // no program field

/** A program's file name as one field: a plain name, else none. */
std::string programName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
        name.find_first_of("/\\\t\r\n") != std::string_view::npos)
        return {};
    return std::string(name);
}

template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> fields(std::string_view line, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        out.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    out.push_back(line); // the last field, the game type, is the rest of the line
    return out;
}

/** A game type as one field: no tab or line break can end it early. */
std::string oneField(std::string_view text) {
    std::string out(text.substr(0, 200));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}
} // namespace

std::string writeKeptServers(const std::vector<KeptServer>& servers) {
    std::string text(kHeader);
    text += '\n';
    for (const KeptServer& server : servers) {
        // Only a password a request can carry is written; it holds no tab or line break.
        const std::string password =
            rconPasswordProblem(server.rconPassword).empty() ? server.rconPassword : "";
        text += std::to_string(server.port) + '\t' + std::to_string(server.processId) + '\t' +
                std::to_string(server.startTime) + '\t' + std::to_string(server.startedAt) + '\t' +
                (isServerLogName(server.logName) ? server.logName : "") + '\t' + password + '\t' +
                programName(server.program) + '\t' + oneField(server.gameType) + '\n';
    }
    return text;
}

std::vector<KeptServer> readKeptServers(std::string_view text) {
    std::vector<KeptServer> servers;
    bool first = true;
    std::size_t count = 8;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::exchange(first, false)) {
            if (line == kFirstHeader)
                count = 7;
            else if (line != kHeader)
                return {}; // another program's file, or a later format
            continue;
        }
        auto parts = fields(line, count);
        if (parts.size() != count) continue;
        const std::string program = count == 8 ? programName(parts[6]) : std::string();
        if (count == 8 && program.empty()) continue;
        if (count == 8) parts.erase(parts.begin() + 6);
        const auto port = number<int>(parts[0]);
        const auto processId = number<std::int64_t>(parts[1]);
        const auto startTime = number<std::uint64_t>(parts[2]);
        const auto startedAt = number<std::int64_t>(parts[3]);
        if (!port || *port < 1 || *port > 65535 || !processId || *processId <= 0 || !startTime ||
            !startedAt)
            continue;
        const std::string_view log = parts[4], password = parts[5];
        if (!isServerLogName(log)) continue; // never a path: only a name in the state folder
        if (!password.empty() && !rconPasswordProblem(password).empty()) continue;
        servers.push_back({*port, *processId, *startTime, *startedAt, oneField(parts[6]),
                           std::string(log), std::string(password), program});
    }
    return servers;
}

std::string serverLogName(int port, std::int64_t stamp) {
    return "server-" + std::to_string(port) + "-" + std::to_string(stamp) + ".log";
}

bool isServerLogName(std::string_view name) {
    constexpr std::string_view kStart = "server-", kEnd = ".log";
    if (name.size() <= kStart.size() + kEnd.size() || !name.starts_with(kStart) ||
        !name.ends_with(kEnd))
        return false;
    name = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && number<int>(name.substr(0, dash)) &&
           number<std::int64_t>(name.substr(dash + 1));
}

ServerLog::ServerLog(std::string path, std::size_t limit) : path_(std::move(path)), limit_(limit) {
    try {
        if (fileExists(path_))
            size_ = File::openForReading(path_).size();
        else
            File::createForWriting(path_, Links::Replace, true)
                .close(); // owner-only from the start
    } catch (const Error&) {
        // Appending says it again, at each try.
    }
}

void ServerLog::append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::FILE* file = std::fopen(path_.c_str(), "ab");
    if (!file) return;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    size_ += written;
    if (size_ > limit_ + limit_ / 8) trim();
}

void ServerLog::trim() {
    try {
        File old = File::openForReading(path_);
        const std::uint64_t size = old.size();
        std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_)), '\0');
        if (!old.readAt(size - tail.size(), tail.data(), tail.size())) return;
        old.close();
        // The first line kept is a whole one.
        const std::size_t lineStart = tail.find('\n');
        if (size > tail.size() && lineStart != std::string::npos) tail.erase(0, lineStart + 1);
        File trimmed = File::createForWriting(path_, Links::Replace, true);
        trimmed.write(tail.data(), tail.size());
        trimmed.close();
        size_ = tail.size();
    } catch (const Error&) {
        // Tried again at the next append (the file may be open elsewhere on Windows).
    }
}

namespace {
long readInput(char* buffer, unsigned size) {
#ifdef _WIN32
    return ::_read(0, buffer, size);
#else
    return ::read(STDIN_FILENO, buffer, size);
#endif
}

bool writeOutput(const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const long written = ::_write(1, data, static_cast<unsigned>(size));
#else
        const long written = ::write(STDOUT_FILENO, data, size);
#endif
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

int relayServerLog(const std::string& path) {
#ifdef _WIN32
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
#else
    // Tarnwick may end before the server: its console is written down on all the same.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
#endif
    ServerLog log(path);
    bool passOn = true;
    // Line by line, each with its secrets masked; a line longer than the buffer goes in parts.
    std::string pending;
    const auto relay = [&](std::string_view bytes) {
        const std::string masked = maskedConsoleLine(bytes);
        log.append(masked);
        if (passOn) passOn = writeOutput(masked.data(), masked.size());
    };
    char buffer[4096];
    for (;;) {
        const long got = readInput(buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (!pending.empty()) relay(pending);
            return 0;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1)
            relay(std::string_view(pending).substr(start, end + 1 - start));
        pending.erase(0, start);
        if (pending.size() >= sizeof buffer) relay(std::exchange(pending, {}));
    }
}

std::optional<int> serverLogRelay(int argc, char** argv) {
    if (argc != 3 || argv[1] != kServerLogOption) return std::nullopt;
    return relayServerLog(argv[2]);
}

} // namespace core::servers
