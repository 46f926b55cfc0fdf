// The kept servers' state file, their bounded logs, and how a running process is told apart
// from a later one given the same id.
#include "core/launch/launch.h"
#include "core/servers/kept_servers.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace core;
using namespace core::servers;
using testing_support::TempDir;

namespace {

// Binary mode keeps line ends as they are on disk, so sizes and texts compare exactly. A file that
// cannot be opened reads as empty.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KeptServerState, WrittenServersReadBackAsTheyWere) {
    const std::vector<KeptServer> servers = {
        {27910, 4242, 987654321, 1700000000000, "Deathmatch", "server-27910-1700000000000.log", "",
         "q2ded"},
        {27911,
         17,
         5,
         1,
         "Catch the Chicken",
         "server-27911-1.log",
         "Ab3dEf6hIj9kLm0n",
         "my server.sh",
         {"127.0.0.2", "10.0.0.9"}},
    };
    const std::string text = writeKeptServers(servers);
    EXPECT_EQ(text, "tarnwick kept servers 3\n"
                    "27910\t4242\t987654321\t1700000000000\tserver-27910-1700000000000.log\t\t"
                    "q2ded\t\tDeathmatch\n"
                    "27911\t17\t5\t1\tserver-27911-1.log\tAb3dEf6hIj9kLm0n\tmy server.sh\t"
                    "127.0.0.2,10.0.0.9\tCatch the Chicken\n");
    EXPECT_EQ(readKeptServers(text), servers);

    // The second format kept no bans: its entries read with none.
    const auto second = readKeptServers("tarnwick kept servers 2\n"
                                        "27910\t4242\t9\t1\tserver-27910-1.log\t\tq2ded\tDM\n");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].program, "q2ded");
    EXPECT_TRUE(second[0].bans.empty());
    // A bans field edited by hand keeps only what a ban can name, each once.
    const auto edited = readKeptServers("tarnwick kept servers 3\n"
                                        "27910\t4242\t9\t1\tserver-27910-1.log\t\tq2ded\t1.2.3.4,x;"
                                        "quit,1.2.3.4,,[::1],5.6.7.8\tDM\n");
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].bans, (std::vector<std::string>{"1.2.3.4", "5.6.7.8"}));

    // The first format kept no program: its entries read without one, which nothing takes.
    const auto first = readKeptServers("tarnwick kept servers 1\n"
                                       "27910\t4242\t9\t1\tserver-27910-1.log\t\tDeathmatch\n");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].program, "");
    EXPECT_EQ(first[0].gameType, "Deathmatch");
    EXPECT_EQ(readKeptServers(writeKeptServers(first)), first) << "and so it is written again";
}

TEST(KeptServerState, ALineThatIsNoServersIsSkippedNeverGuessedAt) {
    const std::string good = "27910\t4242\t9\t1\tserver-27910-1.log\t\tq2ded\tDeathmatch\n";
    const struct {
        const char* why;
        std::string line;
    } cases[] = {
        {"port out of range", "70000\t4242\t9\t1\tserver-70000-1.log\t\tq2ded\tDeathmatch\n"},
        {"no process", "27910\t0\t9\t1\tserver-27910-1.log\t\tq2ded\tDeathmatch\n"},
        {"a number with more after it",
         "27910\t42x\t9\t1\tserver-27910-1.log\t\tq2ded\tDeathmatch\n"},
        {"a path for the log", "27910\t4242\t9\t1\t../../.bashrc\t\tq2ded\tDeathmatch\n"},
        {"a log name outside the folder", "27910\t4242\t9\t1\t/tmp/server-1-1.log\t\tq2ded\tDM\n"},
        {"a password no request carries",
         "27910\t4242\t9\t1\tserver-27910-1.log\ta b\"c\tq2ded\tDM\n"},
        {"no start in time", "27910\t4242\t9\tnow\tserver-27910-1.log\t\tq2ded\tDM\n"},
        {"a path for the program", "27910\t4242\t9\t1\tserver-27910-1.log\t\t/bin/sh\tDM\n"},
        {"too few fields", "27910\t4242\t9\n"},
    };
    for (const auto& bad : cases) {
        const auto read = readKeptServers("tarnwick kept servers 2\n" + bad.line + good);
        ASSERT_EQ(read.size(), 1u) << bad.why;
        EXPECT_EQ(read[0].port, 27910) << bad.why;
    }
    EXPECT_TRUE(readKeptServers("tarnwick kept servers 4\n" + good).empty())
        << "a later format is not read as this one";
    EXPECT_TRUE(readKeptServers(good).empty()) << "a file without the header";
}

TEST(KeptServerState, AGameTypeCannotBreakItsLine) {
    const std::vector<KeptServer> servers = {
        {27910, 42, 9, 1, "Evil\tname\nwith breaks", "server-27910-1.log", "", "q2ded"}};
    const auto read = readKeptServers(writeKeptServers(servers));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].gameType, "Evil name with breaks");
}

TEST(ServerLogs, OnlyTheirOwnNamesAreTaken) {
    // The port and the start in milliseconds make up the name, so a later server on the same port
    // gets a log of its own.
    EXPECT_EQ(serverLogName(27910, 1700000000123), "server-27910-1700000000123.log");
    for (const char* name : {"server-27910-1700000000123.log", "server-1-2.log"})
        EXPECT_TRUE(isServerLogName(name)) << name;
    // The whole name must fit: a missing number, an extra one, an added ending or a folder in
    // front is enough to refuse it.
    for (const char* name : {"server-27910.log", "server--1.log", "server-a-1.log",
                             "server-1-2.log.bak", "x/server-1-2.log", "server-1-2-3.log", ""})
        EXPECT_FALSE(isServerLogName(name)) << name;
}

// The log keeps the last megabyte (here: 100 bytes), from a whole line on.
TEST(ServerLogs, KeepTheLastBytesFromAWholeLine) {
    TempDir dir;
    const auto path = dir / "server-1-1.log";
    ServerLog log(path.string(), 100);
    // Everything ever written, 310 bytes in the end, so the limit of 100 is passed several times
    // and the file can be compared with the tail of this text.
    std::string all;
    for (int i = 0; i < 40; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        log.append(line);
        all += line;
    }
    const std::string kept = readAll(path);
    // The file may grow an eighth past its limit before it is cut: 100 + 12 = 112 bytes here.
    EXPECT_LE(kept.size(), 100u + 100u / 8);
    EXPECT_GE(kept.size(), 50u) << "not emptied";
    EXPECT_TRUE(all.ends_with(kept)) << "the last lines, in order: " << kept;
    // Cutting at a byte count alone could leave a first line such as "ne 31".
    EXPECT_TRUE(kept.starts_with("line ")) << "a whole first line: " << kept;
#ifndef _WIN32
    EXPECT_EQ(testing_support::permissions(path), 0600) << "a console may hold players' addresses";
#endif
}

// A log started again (the relay of a server on the same port) goes on after what is there.
TEST(ServerLogs, AppendToWhatIsThere) {
    TempDir dir;
    const auto path = dir / "server-1-1.log";
    ServerLog(path.string()).append("first\n");
    ServerLog(path.string()).append("second\n");
    EXPECT_EQ(readAll(path), "first\nsecond\n");
}

#ifndef _WIN32
// A link put where the log is, before the relay starts or while it writes, leads its lines
// nowhere: the file the link names stays as it was.
TEST(ServerLogs, ALinkInTheLogsPlaceIsNeverFollowed) {
    TempDir dir;
    const auto path = dir / "server-1-1.log", victim = dir / "victim";
    testing_support::writeBytes(victim, "the player's own file\n");
    {
        ServerLog log(path.string(), 100);
        log.append("first\n");
        std::filesystem::remove(path);
        std::filesystem::create_symlink(victim, path);
        for (int i = 0; i < 40; ++i) // past the bound too: the trim reads the relay's own file
            log.append("line " + std::to_string(i) + "\n");
    }
    EXPECT_EQ(readAll(victim), "the player's own file\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
        << "the trimmed log replaced the link";
    EXPECT_EQ(readAll(path).find("the player's own file"), std::string::npos);

    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    ServerLog(path.string()).append("through the link?\n");
    EXPECT_EQ(readAll(victim), "the player's own file\n") << "a link is refused at the start";
    EXPECT_EQ(testing_support::permissions(dir / "server-2-2.log"), -1);
    ServerLog((dir / "server-2-2.log").string()).append("x\n");
    EXPECT_EQ(testing_support::permissions(dir / "server-2-2.log"), 0600)
        << "owner-only from the start";
}
#endif

#ifndef _WIN32
/** Whether `child` has ended within `ms`, reaped here. */
bool endsWithin(pid_t child, int ms) {
    for (int waited = 0; waited < ms; waited += 20, ::usleep(20000))
        if (::waitpid(child, nullptr, WNOHANG) == child) return true;
    return false;
}

// The relay ends when the server that the state file names has ended, though another process
// still holds its input open; before the server is named it runs on.
TEST(ServerLogs, TheRelayEndsWithItsServer) {
    TempDir dir;
    const auto log = dir / "server-27910-1.log";
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t relay = ::fork();
    if (relay == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::close(input[1]); // the test holds the other end, as a server's child could
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::_exit(relayServerLog(log.string()));
    }
    ::close(input[0]);
    const pid_t server = ::fork();
    if (server == 0) {
        ::setsid();
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(100000); // until it runs sleep
    ASSERT_EQ(::write(input[1], "started\n", 8), 8);
    EXPECT_FALSE(endsWithin(relay, 1500)) << "not named yet: it relays on";
    testing_support::writeBytes(
        dir / "kept-servers",
        writeKeptServers({{27910, server, *processStartTime(server), 1, "Deathmatch",
                           log.filename().string(), "", "sleep"}}));
    EXPECT_FALSE(endsWithin(relay, 1500)) << "its server runs";
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    EXPECT_TRUE(endsWithin(relay, 3000)) << "the server ended: so does its relay";
    ::close(input[1]);
    if (::waitpid(relay, nullptr, WNOHANG) == 0) {
        ::kill(relay, SIGKILL);
        ::waitpid(relay, nullptr, 0);
    }
    EXPECT_EQ(readAll(log), "started\n");
}

/** A relay of its own on a pipe, with `secrets` in its environment, writing into `log`. */
struct Relay {
    pid_t process = -1;
    int input = -1;
    Relay(const std::filesystem::path& log, const std::vector<std::string>& secrets) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        process = ::fork();
        if (process == 0) {
            ::dup2(pipeEnds[0], STDIN_FILENO);
            ::close(pipeEnds[1]);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::setenv(std::string(kConsoleSecretsVariable).c_str(),
                     writeConsoleSecrets(secrets).c_str(), 1);
            ::_exit(relayServerLog(log.string()));
        }
        ::close(pipeEnds[0]);
        input = pipeEnds[1];
    }
    void write(const std::string& bytes) const {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(input, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    /** Ends its input and waits for it; whether it ended by itself. */
    bool finish() {
        ::close(input);
        const bool ended = endsWithin(process, 5000);
        if (!ended) {
            ::kill(process, SIGKILL);
            ::waitpid(process, nullptr, 0);
        }
        return ended;
    }
};

// The passwords Tarnwick gave the relay are masked in its log wherever they stand, also in a
// line far longer than the relay holds, cut where the secret would be split.
TEST(ServerLogs, TheRelayMasksTheSecretsItIsGivenAcrossItsCuts) {
    TempDir dir;
    const auto log = dir / "server-27910-1.log";
    Relay relay(log, {"R3mote!", "j0in"});
    ASSERT_GT(relay.process, 0);
    const std::string longLine = std::string(4093, 'a') + "R3mote!" + std::string(5000, 'b');
    relay.write("rcon R3mote! status \\Intruder\\password\\j0in\\rate\\25000\"\n");
    relay.write("echo R3mote!\n");
    for (std::size_t at = 0; at < longLine.size(); at += 512)
        relay.write(longLine.substr(at, 512));
    relay.write("\n");
    ASSERT_TRUE(relay.finish());
    const std::string written = readAll(log);
    EXPECT_EQ(written.find("R3mote"), std::string::npos) << written.substr(0, 200);
    EXPECT_EQ(written.find("j0in"), std::string::npos);
    EXPECT_NE(written.find("rcon ******** status \\Intruder\\password\\********\\rate"),
              std::string::npos);
    EXPECT_NE(written.find("echo ********\n"), std::string::npos);
    EXPECT_NE(written.find(std::string(4093, 'a') + "********" + std::string(5000, 'b')),
              std::string::npos)
        << "the long line whole, in pieces";
}

TEST(ServerLogs, SecretsReachTheRelayWholeAndBounded) {
    const std::vector<std::string> secrets{"a,b", std::string("\0\xff\n", 3), "plain"};
    EXPECT_EQ(readConsoleSecrets(writeConsoleSecrets(secrets)), secrets);
    EXPECT_TRUE(readConsoleSecrets("zz,123").empty()) << "what is not hex is dropped";
    EXPECT_TRUE(readConsoleSecrets(writeConsoleSecrets({std::string(2000, 'x')})).empty());
}

// A server that a wrapper runs as another user is relayed until its output ends: the relay
// does not take it for ended because it is no longer this user's own process.
TEST(ServerLogs, TheRelayFollowsAServerRunAsAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a process as another user";
    TempDir dir;
    const auto log = dir / "server-27910-1.log";
    Relay relay(log, {});
    ASSERT_GT(relay.process, 0);
    const pid_t server = ::fork();
    if (server == 0) {
        ::setsid();
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(200000);
    ASSERT_TRUE(processStartTime(server));
    testing_support::writeBytes(
        dir / "kept-servers",
        writeKeptServers({{27910, server, *processStartTime(server), 1, "Deathmatch",
                           log.filename().string(), "", "sleep"}}));
    relay.write("first\n");
    EXPECT_FALSE(endsWithin(relay.process, 2500)) << "the other user's server runs on";
    relay.write("second\n");
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    EXPECT_TRUE(endsWithin(relay.process, 3000)) << "it ended: so does its relay";
    relay.finish();
    EXPECT_EQ(readAll(log), "first\nsecond\n");
}
#endif

TEST(ProcessIdentity, ARunningProcessHasAStartTimeThatStays) {
#ifdef _WIN32
    const std::int64_t self = static_cast<std::int64_t>(::GetCurrentProcessId());
#else
    const std::int64_t self = ::getpid();
#endif
    const auto start = processStartTime(self);
    ASSERT_TRUE(start.has_value());
    // The value must not change while the process runs, as it is compared later to tell the
    // process from another with the same id.
    EXPECT_EQ(processStartTime(self), start);
    // Zero and negative numbers name groups of processes to kill(), not a single process, so they
    // never have a start time.
    EXPECT_FALSE(processStartTime(0));
    EXPECT_FALSE(processStartTime(-5));
}

#ifndef _WIN32
// An ended process, reaped or not, has no start time: its id may name another program soon.
TEST(ProcessIdentity, AnEndedProcessHasNone) {
    const pid_t child = ::fork();
    // _exit leaves at once, so the child neither runs the test program's exit handlers nor writes
    // its buffered output a second time.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Waits up to 200 times 10 ms, two seconds in all, for the child to end. It is not reaped
    // before waitpid below, so the check in between does see a zombie.
    for (int i = 0; i < 200 && processStartTime(child); ++i)
        ::usleep(10000); // a zombie until reaped: already no start time
    EXPECT_FALSE(processStartTime(child)) << "a zombie is not running";
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(processStartTime(child));
}

// A kept server's entry names a process that may be signalled: the user's own, above 1, leading
// its own group and running the program started. Process 1 never is, whatever an entry says.
TEST(ProcessIdentity, OnlyAGroupLeaderRunningTheProgramStartedIsAServer) {
    const auto start = [](bool leader) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (leader) ::setsid();
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i, ::usleep(10000)) { // until it runs sleep
            std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
            std::string first;
            if (std::getline(cmdline, first, '\0') && first == "sleep") break;
        }
        return child;
    };
    const pid_t server = start(true);
    const pid_t follower = start(false);
    EXPECT_EQ(serverStartTime(server, "sleep"), processStartTime(server));
    EXPECT_EQ(serverStartTime(server, "/usr/bin/sleep"), processStartTime(server))
        << "named by its file name";
    EXPECT_FALSE(serverStartTime(server, "q2ded")) << "another program";
    EXPECT_FALSE(serverStartTime(server, "")) << "an entry of the first format";
    EXPECT_FALSE(serverStartTime(follower, "sleep")) << "a process that leads no group";
    std::ifstream init("/proc/1/cmdline");
    std::string initProgram;
    std::getline(init, initProgram, '\0');
    EXPECT_FALSE(serverStartTime(1, initProgram)) << "the system's first process";
    EXPECT_FALSE(serverStartTime(0, "sleep"));
    for (const pid_t child : {server, follower}) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

// endProcess() ends the process and the group it leads: a wrapper's engine too.
TEST(ProcessIdentity, EndProcessEndsTheGroupItLeads) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        if (::fork() == 0) { // the engine a wrapper started
            const pid_t engine = ::getpid();
            ::write(ready[1], &engine, sizeof engine);
            for (;;)
                ::pause();
        }
        for (;;)
            ::pause();
    }
    pid_t engine = 0;
    ASSERT_EQ(::read(ready[0], &engine, sizeof engine), static_cast<ssize_t>(sizeof engine));
    ASSERT_TRUE(processStartTime(leader));
    ASSERT_TRUE(processStartTime(engine));
    endProcess(leader);
    int status = 0;
    ASSERT_EQ(::waitpid(leader, &status, 0), leader);
    EXPECT_TRUE(WIFSIGNALED(status));
    bool engineGone = false; // ended, whether or not whoever took it over has reaped it
    for (int i = 0; i < 200 && !engineGone; ++i, ::usleep(10000))
        engineGone = !processStartTime(engine);
    EXPECT_TRUE(engineGone) << "the group is gone, the engine with it";
    ::close(ready[0]);
    ::close(ready[1]);
}
#endif

} // namespace
