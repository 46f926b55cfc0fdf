#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
 * The dedicated servers Tarnwick started, remembered in a state file of the user's so that a
 * later Tarnwick finds those still running, and their consoles kept in log files beside it.
 */
namespace core::servers {

struct KeptServer {
    int port = 0;
    std::int64_t processId = 0;
    std::uint64_t startTime = 0; ///< the process's start, which tells it from a later one
    std::int64_t startedAt = 0;  ///< when it started, in milliseconds since 1970, for its uptime
    std::string gameType;        ///< as its Server window's title says it
    std::string logName;         ///< its console's log, in the state folder (serverLogName)
    /** The remote console password, only where no keyring kept it; "" when the keyring has it. */
    std::string rconPassword;
    /** The file name of the program started (an engine, or a wrapper of the player's). */
    std::string program;
    /** The addresses banned from it, which Tarnwick keeps out while it runs the server. */
    std::vector<std::string> bans;
    bool operator==(const KeptServer&) const = default;
};

/** The state file's name, in the state folder, and how much of it is read. */
inline constexpr std::string_view kKeptServersFile = "kept-servers";
constexpr std::size_t kMostKeptServersBytes = 256 * 1024;
/** The most bans kept for one server. */
constexpr std::size_t kMostBans = 256;

/** The state file's text; a line a server. A file of the first format, before the program was
 * kept, reads with no program: such an entry is never taken. */
std::string writeKeptServers(const std::vector<KeptServer>& servers);
/** Reads the state file's text; a line that is not a server's is skipped, never guessed at. */
std::vector<KeptServer> readKeptServers(std::string_view text);

/** The log file's name of a server started on `port` at `stamp` (any number that differs). */
std::string serverLogName(int port, std::int64_t stamp);
/** Whether `name` is a server log's name, as serverLogName() makes them. */
bool isServerLogName(std::string_view name);

/** How much of a server's console its log keeps: the last megabyte. */
constexpr std::size_t kServerLogBytes = 1024 * 1024;
/** How long the log of a server that has ended is kept, in seconds. */
constexpr std::int64_t kEndedLogSeconds = 7 * 24 * 60 * 60;

/**
 * A server's console written on into its log file, which holds the last `limit` bytes: past a
 * little more, the file is written again from the first line start in its last `limit` bytes.
 * The file is opened once, owner-only and never through a link, and written while open: a
 * link put in its place later leads nowhere. A write that fails (a full disk) is dropped; the
 * server goes on.
 */
class ServerLog final {
  public:
    explicit ServerLog(std::string path, std::size_t limit = kServerLogBytes);
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;
    void append(std::string_view bytes);

  private:
    void open();
    void close();
    void trim();
    std::string path_;
    std::size_t limit_;
    std::uint64_t size_ = 0;
    int file_ = -1; ///< the log, open for appending; -1 when it could not be opened
};

/**
 * Copies standard input (a server's console) into the log at `path`, and on to standard output
 * while somebody reads it; returns 0 at the input's end. It outlives the Tarnwick that started
 * it, so a server kept running still has its console written down, and no longer than its
 * server: once the state file beside the log has named the server, the relay ends when that
 * process has ended or the entry is gone, even while another process holds the input open.
 */
int relayServerLog(const std::string& path);

/**
 * The secrets a relay masks in its server's console (its passwords), handed to it in this
 * environment variable as text writeConsoleSecrets makes; readConsoleSecrets takes them back,
 * at most kMostSecrets of at most kMostSecretBytes each.
 */
inline constexpr std::string_view kConsoleSecretsVariable = "TARNWICK_CONSOLE_SECRETS";
inline constexpr std::size_t kMostSecrets = 16;
inline constexpr std::size_t kMostSecretBytes = 1024;
std::string writeConsoleSecrets(const std::vector<std::string>& secrets);
std::vector<std::string> readConsoleSecrets(std::string_view text);

/** `--server-log <file>`: the arguments that make a Tarnwick program the log's relay. */
inline constexpr std::string_view kServerLogOption = "--server-log";
/** Runs the relay when the arguments ask for it, giving its exit status; nullopt otherwise. */
std::optional<int> serverLogRelay(int argc, char** argv);

} // namespace core::servers
