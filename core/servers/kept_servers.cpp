#include "core/servers/kept_servers.h"

#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/text_files.h"
#include "core/launch/launch.h"
#include "core/servers/player_commands.h"
#include "core/servers/remote_console.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX // std::min stays a function
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core::servers {

namespace {
constexpr std::string_view kHeader = "tarnwick kept servers 3";
constexpr std::string_view kSecondHeader = "tarnwick kept servers 2"; // no bans field
constexpr std::string_view kFirstHeader = "tarnwick kept servers 1";  // no program field

/** A program's file name as one field: a plain name, else none. */
std::string programName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
        name.find_first_of("/\\\t\r\n") != std::string_view::npos)
        return {};
    return std::string(name);
}

// The whole text must be the number: empty text, `12x`, a value out of range and a minus sign for
// an unsigned type all give nullopt.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at no more than count - 1 tabs: `a`, tab, `b`, tab, `c` with a count of 2 gives `a` and
// the rest with its tab. Too few tabs give fewer fields, which the caller has to check.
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
/** The server's bans as one field: addresses a ban can name, each once, comma-separated. */
std::string bansField(const std::vector<std::string>& bans) {
    std::string field;
    std::size_t count = 0;
    for (const std::string& ip : bans) {
        if (!player_commands::isBannedAddress(ip) || ++count > kMostBans) continue;
        if (!field.empty()) field += ',';
        field += ip;
    }
    return field;
}

std::vector<std::string> readBans(std::string_view field) {
    std::vector<std::string> bans;
    while (!field.empty() && bans.size() < kMostBans) {
        const std::size_t comma = std::min(field.find(','), field.size());
        const std::string ip(field.substr(0, comma));
        if (player_commands::isBannedAddress(ip) && std::ranges::find(bans, ip) == bans.end())
            bans.push_back(ip);
        field.remove_prefix(std::min(comma + 1, field.size()));
    }
    return bans;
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
                programName(server.program) + '\t' + bansField(server.bans) + '\t' +
                oneField(server.gameType) + '\n';
    }
    return text;
}

std::vector<KeptServer> readKeptServers(std::string_view text) {
    std::vector<KeptServer> servers;
    bool first = true;
    std::size_t count = 9;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::exchange(first, false)) {
            if (line == kFirstHeader)
                count = 7;
            else if (line == kSecondHeader)
                count = 8;
            else if (line != kHeader)
                return {}; // another program's file, or a later format
            continue;
        }
        auto parts = fields(line, count);
        if (parts.size() != count) continue;
        const std::string program = count >= 8 ? programName(parts[6]) : std::string();
        if (count >= 8 && !parts[6].empty() && program.empty()) continue; // a path: refused
        const std::vector<std::string> bans =
            count == 9 ? readBans(parts[7]) : std::vector<std::string>();
        if (count == 9) parts.erase(parts.begin() + 7);
        if (count >= 8) parts.erase(parts.begin() + 6);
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
                           std::string(log), std::string(password), program, bans});
    }
    return servers;
}

std::string serverLogName(int port, std::int64_t stamp) {
    return "server-" + std::to_string(port) + "-" + std::to_string(stamp) + ".log";
}

bool isServerLogName(std::string_view name) {
    constexpr std::string_view kStart = "server-", kEnd = ".log";
    // Longer than both ends together, which is 11 characters, so that something stands between
    // them.
    if (name.size() <= kStart.size() + kEnd.size() || !name.starts_with(kStart) ||
        !name.ends_with(kEnd))
        return false;
    // For `server-27910-1700.log` this leaves `27910-1700`. Both sides of the first dash must be
    // whole numbers, which rules out slashes and dots, so the name cannot lead to another folder.
    name = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && number<int>(name.substr(0, dash)) &&
           number<std::int64_t>(name.substr(dash + 1));
}

ServerLog::ServerLog(std::string path, std::size_t limit) : path_(std::move(path)), limit_(limit) {
    open();
}

ServerLog::~ServerLog() {
    close();
}

void ServerLog::open() {
#ifdef _WIN32
    file_ = ::_open(path_.c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (file_ >= 0) size_ = static_cast<std::uint64_t>(::_filelengthi64(file_));
#else
    // Owner-only from the start; a link in its place is refused, as is anything but a file.
    file_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   0600);
    struct stat st {};
    if (file_ >= 0 && (::fstat(file_, &st) != 0 || !S_ISREG(st.st_mode))) close();
    if (file_ >= 0) size_ = static_cast<std::uint64_t>(st.st_size);
#endif
}

void ServerLog::close() {
    if (file_ < 0) return;
#ifdef _WIN32
    ::_close(file_);
#else
    ::close(file_);
#endif
    file_ = -1;
}

void ServerLog::append(std::string_view bytes) {
    if (bytes.empty() || file_ < 0) return;
#ifdef _WIN32
    const long written = ::_write(file_, bytes.data(), static_cast<unsigned>(bytes.size()));
#else
    const long written = ::write(file_, bytes.data(), bytes.size());
#endif
    if (written > 0) size_ += static_cast<std::uint64_t>(written);
    if (size_ > limit_ + limit_ / 8) trim();
}

void ServerLog::trim() {
    // The tail is read from the log this relay writes, whatever stands at its path now.
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size_, limit_)), '\0');
    const std::uint64_t offset = size_ - tail.size();
#ifdef _WIN32
    const bool read = ::_lseeki64(file_, static_cast<__int64>(offset), SEEK_SET) >= 0 &&
                      ::_read(file_, tail.data(), static_cast<unsigned>(tail.size())) ==
                          static_cast<int>(tail.size());
#else
    const bool read = ::pread(file_, tail.data(), tail.size(), static_cast<off_t>(offset)) ==
                      static_cast<ssize_t>(tail.size());
#endif
    if (!read) return;
    // The first line kept is a whole one.
    const std::size_t lineStart = tail.find('\n');
    if (offset > 0 && lineStart != std::string::npos) tail.erase(0, lineStart + 1);
    close(); // Windows replaces no file that is open
    try {
        File trimmed = File::createForWriting(path_, Links::Replace, true);
        trimmed.write(tail.data(), tail.size());
        trimmed.close();
    } catch (const Error&) {
        // Tried again at the next append past the bound.
    }
    open();
}

namespace {
constexpr int kRelayLookMs = 1000; // how often the relay looks whether its server still runs

long readInput(char* buffer, unsigned size) {
#ifdef _WIN32
    return ::_read(0, buffer, size);
#else
    return ::read(STDIN_FILENO, buffer, size);
#endif
}

/** Whether input is there to read (or its end) within `ms`; false when the time is up. */
bool inputWithin(int ms) {
#ifdef _WIN32
    const HANDLE input = reinterpret_cast<HANDLE>(::_get_osfhandle(0));
    if (::GetFileType(input) != FILE_TYPE_PIPE) return true;
    for (int waited = 0;; waited += 50) { // looked at once at least, also for 0 ms
        DWORD available = 0;
        if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0)
            return true; // a broken pipe reads as the end
        if (waited >= ms) return false;
        ::Sleep(50);
    }
#else
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, ms) > 0;
#endif
}

/** The relay's server, as the state file beside its log names it once Tarnwick has written it. */
class RelayedServer {
  public:
    explicit RelayedServer(const std::string& logPath) {
        const std::filesystem::path log(logPath);
        stateFile_ = (log.parent_path() / std::string(kKeptServersFile)).string();
        logName_ = log.filename().string();
    }
    /** Whether the server named has ended, or its entry is gone; false before it is named. */
    bool ended() {
        std::vector<KeptServer> servers;
        try {
            if (fileExists(stateFile_))
                servers = readKeptServers(readFileStart(stateFile_, kMostKeptServersBytes));
        } catch (const Error&) {
            return false; // unreadable for now (being written): asked again later
        }
        const auto entry = std::ranges::find(servers, logName_, &KeptServer::logName);
        if (entry == servers.end()) return named_;
        named_ = true;
        // Only the process's own start: a server that a wrapper runs as another user is still
        // relayed until it ends (taking, watching and signalling it keep their checks).
        return processStartTime(entry->processId) != entry->startTime;
    }

  private:
    std::string stateFile_;
    std::string logName_;
    bool named_ = false;
};

bool writeOutput(const char* data, std::size_t size) {
    // One write may take only part of the data: if 1500 of 4096 bytes go out, the loop sends the
    // other 2596.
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

namespace {
/** The relay's lines, each written to the log and passed on with its secrets masked. */
class MaskedLines {
  public:
    MaskedLines(const std::string& path, std::vector<std::string> secrets)
        : log_(path), secrets_(std::move(secrets)) {}
    void take(std::string_view bytes) {
        pending_ += bytes;
        std::size_t start = 0;
        for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
             start = end + 1)
            relay(std::string_view(pending_).substr(start, end + 1 - start));
        pending_.erase(0, start);
        // A line too long to hold goes in pieces, never cut inside a secret.
        if (pending_.size() >= kLongestLine + kLongestSecret) {
            const std::size_t cut = maskedCut(pending_, kLongestLine, secrets_);
            relay(std::string_view(pending_).substr(0, cut));
            pending_.erase(0, cut);
        }
    }
    void finish() {
        if (!pending_.empty()) relay(std::exchange(pending_, {}));
    }

  private:
    static constexpr std::size_t kLongestLine = 4096;
    static constexpr std::size_t kLongestSecret = 1024; ///< seen whole past a piece's cut
    void relay(std::string_view line) {
        const std::string masked = maskedConsoleLine(line, secrets_);
        log_.append(masked);
        if (passOn_) passOn_ = writeOutput(masked.data(), masked.size());
    }
    ServerLog log_;
    std::vector<std::string> secrets_;
    std::string pending_;
    bool passOn_ = true; ///< while somebody reads what is passed on
};

// The secrets the relay masks, as Tarnwick gave them in its environment (never its command
// line), taken out of the environment at once.
std::vector<std::string> relaySecrets() {
    const char* given = std::getenv(std::string(kConsoleSecretsVariable).c_str());
    std::vector<std::string> secrets = readConsoleSecrets(given ? given : "");
#ifdef _WIN32
    ::_putenv_s(std::string(kConsoleSecretsVariable).c_str(), "");
#else
    ::unsetenv(std::string(kConsoleSecretsVariable).c_str());
#endif
    return secrets;
}
} // namespace

std::string writeConsoleSecrets(const std::vector<std::string>& secrets) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::string& secret : secrets) {
        if (secret.empty() || secret.size() > kMostSecretBytes) continue;
        if (!text.empty()) text += ',';
        for (const unsigned char c : secret) {
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text;
}

std::vector<std::string> readConsoleSecrets(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::string> secrets;
    for (std::size_t start = 0; start < text.size() && secrets.size() < kMostSecrets;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string_view hex = text.substr(start, end - start);
        std::string secret;
        bool readable = hex.size() % 2 == 0 && hex.size() / 2 <= kMostSecretBytes;
        for (std::size_t i = 0; readable && i < hex.size(); i += 2) {
            const int high = digit(hex[i]), low = digit(hex[i + 1]);
            readable = high >= 0 && low >= 0;
            secret += static_cast<char>(high << 4 | low);
        }
        if (readable && !secret.empty()) secrets.push_back(std::move(secret));
        start = end + 1;
    }
    return secrets;
}

int relayServerLog(const std::string& path) {
#ifdef _WIN32
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
#else
    // Tarnwick may end before the server: its console is written down on all the same.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
#endif
    MaskedLines lines(path, relaySecrets());
    RelayedServer server(path);
    auto nextLook = std::chrono::steady_clock::now();
    char buffer[4096];
    // Reads what is there to read: false at the input's end.
    const auto readSome = [&] {
        long got = 0;
        do
            got = readInput(buffer, sizeof buffer);
        while (got < 0 && errno == EINTR);
        if (got > 0) lines.take(std::string_view(buffer, static_cast<std::size_t>(got)));
        return got > 0;
    };
    for (;;) {
        const bool ready = inputWithin(kRelayLookMs);
        if (std::chrono::steady_clock::now() >= nextLook) {
            // Another process may hold the input open after the server ended: what the server
            // wrote last is still read, then the relay ends.
            if (server.ended()) {
                for (int reads = 0; reads < 256 && inputWithin(0) && readSome(); ++reads) {
                }
                lines.finish();
                return 0;
            }
            nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRelayLookMs);
        }
        if (ready && !readSome()) {
            lines.finish();
            return 0;
        }
    }
}

std::optional<int> serverLogRelay(int argc, char** argv) {
    // nullopt tells the caller that this is no relay start; otherwise the call returns only once
    // the input has ended.
    if (argc != 3 || argv[1] != kServerLogOption) return std::nullopt;
    return relayServerLog(argv[2]);
}

} // namespace core::servers
