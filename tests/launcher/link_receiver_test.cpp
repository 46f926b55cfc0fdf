#include "LinkReceiver.h"

#include "support/skip.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using core::servers::ServerAddress;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

class Links : public testing::Test {
  protected:
    Links() {
        QObject::connect(&receiver_, &LinkReceiver::linked,
                         [this](const ServerAddress& at) { taken_.push_back(at); });
    }
    /** Hands `link` over from another thread, as another process would, while this one runs. */
    bool handOver(const std::string& link) {
        // The future is polled instead of waited for, because a blocking get() here would stop the
        // event loop and the receiver with it. The captures by reference hold because the function
        // does not return before the sender has ended.
        auto sent = std::async(std::launch::async, [&] { return handOverLink(name_, link); });
        while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        return sent.get();
    }
    /** Sends raw bytes and lets the receiver read them. */
    void sendRaw(const QByteArray& bytes) {
        auto sent = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(name_);
            if (!socket.waitForConnected(2000)) return;
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            // Keeps the connection open for up to half a second, so that the receiver can read the
            // bytes and hang up first. Text without a line end then finishes with the sender's
            // disconnect.
            socket.waitForDisconnected(500);
        });
        while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        // The sender may end before its last events reach this thread, so the loop turns a little
        // longer.
        QTest::qWait(50);
    }

    QString socketName() const {
#ifdef _WIN32
        return QStringLiteral("tarnwick-test-links-%1").arg(std::random_device()());
#else
        return QString::fromStdString((dir_.path() / "links").string());
#endif
    }

    TempDir dir_;
    // The order of these members matters: the name may lie inside dir_, and the receiver is built
    // from the name.
    QString name_ = socketName();
    LinkReceiver receiver_{name_};
    std::vector<ServerAddress> taken_;
};

TEST_F(Links, ALinkIsHandedToTheTarnwickThatListens) {
    EXPECT_FALSE(handOverLink(name_, "quake2://127.0.0.1:27911/")) << "nobody listens yet";
    ASSERT_TRUE(receiver_.listen());
    EXPECT_TRUE(handOver("quake2://127.0.0.1:27911/"));
    EXPECT_TRUE(handOver("quake2://q2.example.org"));
    EXPECT_EQ(taken_,
              (std::vector<ServerAddress>{{"127.0.0.1", 27911}, {"q2.example.org", 27910}}));

    LinkReceiver second(name_);
    EXPECT_FALSE(second.listen()) << "the first Tarnwick keeps the socket";
}

// A second Tarnwick started without a link asks the running one to show itself, and ends.
TEST_F(Links, ASecondStartAsksTheRunningTarnwickToShowItself) {
    int shown = 0;
    QObject::connect(&receiver_, &LinkReceiver::showAsked, [&] { ++shown; });
    EXPECT_FALSE(handOverLink(name_, LinkReceiver::kShowRequest)) << "none runs: this one starts";
    ASSERT_TRUE(receiver_.listen());
    EXPECT_TRUE(handOver(LinkReceiver::kShowRequest));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(taken_.empty());
    sendRaw("show me\n");
    sendRaw("SHOW\n");
    EXPECT_EQ(shown, 1) << "only the one request";
}

TEST_F(Links, OnlyAReadableLinkIsTaken) {
    ASSERT_TRUE(receiver_.listen());
    const QByteArray ignored[] = {
        "not a link\n",
        "quake2://host;quit\n",
        "quake2://host:0\n",
        "+connect 10.0.0.1\n",
        QByteArray(5000, 'a'), // no end of line: dropped once past a link's length
        QByteArray("quake2://") + QByteArray(3000, 'b') + "\n",
        "quake2://127.0.0.1:27912", // never ended
    };
    for (const QByteArray& bytes : ignored)
        sendRaw(bytes);
    EXPECT_TRUE(taken_.empty()) << taken_.front().text();
    sendRaw("quake2://127.0.0.1:27913\nquake2://127.0.0.1:27914\n");
    EXPECT_EQ(taken_, (std::vector<ServerAddress>{{"127.0.0.1", 27913}}))
        << "one link a connection";
}

#ifndef _WIN32
TEST_F(Links, ASocketLeftByATarnwickThatEndedIsTakenOver) {
    // A crashed Tarnwick leaves its socket file, with nobody behind it.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = name_.toStdString();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(receiver_.listen());
    EXPECT_TRUE(handOver("quake2://127.0.0.1:27915"));
    EXPECT_EQ(taken_.size(), 1u);
}

TEST_F(Links, ALinkFromAnotherUserIsIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    ASSERT_TRUE(receiver_.listen());
    ::chmod(dir_.path().c_str(), 0777); // the folder stands open: the socket itself must refuse
    ::chmod(name_.toLocal8Bit().constData(), 0777);
    const std::string path = name_.toStdString();
    const auto result = testing_support::runUnprivileged([path] {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const char link[] = "quake2://127.0.0.1:27916\n";
            [[maybe_unused]] const auto n = ::write(socket, link, sizeof link - 1);
        }
        ::close(socket);
        return std::string();
    });
    if (!result) GTEST_SKIP() << "could not become another user";
    QTest::qWait(200);
    EXPECT_TRUE(taken_.empty());
    EXPECT_TRUE(handOver("quake2://127.0.0.1:27917")) << "this user's links still pass";
    EXPECT_EQ(taken_.size(), 1u);
}

/** Whether `folder` is the user's own, a folder (no link) nobody else may enter. */
bool usersOwn(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A runtime folder of another user's is not used, nor a shared folder: the socket goes into a
// folder of the user's own; where other users hold every such folder in the temporary folder,
// into the user's cache.
TEST(LinkSocket, LivesInAFolderOfTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    TempDir dir;
    const fs::path others = dir.path() / "others-runtime", temp = dir.path() / "tmp";
    for (const fs::path& folder : {others, temp, dir.path() / "home"})
        fs::create_directories(folder);
    ::chmod(others.c_str(), 0700);
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", others.string());
    testing_support::ScopedEnv tmp("TMPDIR", temp.string());
    testing_support::ScopedEnv home("HOME", (dir.path() / "home").string());

    const fs::path socket = linkSocketName().toStdString();
    EXPECT_EQ(socket.filename(), "tarnwick-links");
    EXPECT_EQ(socket.parent_path().parent_path(), temp) << socket;
    EXPECT_TRUE(usersOwn(socket.parent_path())) << socket;

    // Other users' folders in every place the temporary folder offers.
    for (const fs::path& squatted : {socket.parent_path(), temp / "runtime-root",
                                     temp / ("tarnwick-" + std::to_string(::geteuid()))}) {
        fs::remove_all(squatted);
        fs::create_directories(squatted);
        ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
    }
    const fs::path cached = dir.path() / "home" / ".cache" / "tarnwick-runtime";
    EXPECT_EQ(linkSocketName().toStdString(), (cached / "tarnwick-links").string());
    EXPECT_TRUE(usersOwn(cached));
}

/** A connection to the socket at `path` that sends nothing; -1 when none was made. */
int idleConnection(const std::string& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (socket >= 0 &&
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

/** Whether the receiver has closed the connection (its end reads as ended). */
bool closedByReceiver(int socket) {
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0;
}

// Idle connections by the hundred, and one that sends a byte a second, are closed within the
// line's wait; the next link still passes.
TEST_F(Links, IdleAndSlowConnectionsAreClosedAndLinksStillPass) {
    ASSERT_TRUE(receiver_.listen());
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        if (const int socket = idleConnection(name_.toStdString()); socket >= 0)
            idle.push_back(socket);
        if (i % 10 == 0) QTest::qWait(2); // the receiver accepts them as they come
    }
    ASSERT_GT(idle.size(), 200u);
    QTest::qWait(10);
    const int slow = idleConnection(name_.toStdString());
    ASSERT_GE(slow, 0);
    for (int second = 0; second < 3; ++second) {
        [[maybe_unused]] const auto sent = ::send(slow, "q", 1, MSG_NOSIGNAL);
        QTest::qWait(LinkReceiver::kLineWaitMs / 2);
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return closedByReceiver(slow) && std::ranges::all_of(idle, closedByReceiver); },
        5000))
        << "every idle connection and the slow one closed";
    for (const int socket : idle)
        ::close(socket);
    ::close(slow);
    EXPECT_TRUE(handOver("quake2://127.0.0.1:27918"));
    EXPECT_EQ(taken_.size(), 1u);
}

// With no descriptor left, the accept fails and Qt closes the listener: it listens again once
// descriptors are free, so a later link reaches this Tarnwick and no second one starts.
TEST_F(Links, TheListenerComesBackAfterTheDescriptorsRanOut) {
    ASSERT_TRUE(receiver_.listen());
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit tight = limit;
    const int lowestFree = ::dup(0); // about as many descriptors as are open
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 40;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) {
        const int socket = idleConnection(name_.toStdString());
        if (socket < 0) break;
        flood.push_back(socket);
        if (i % 8 == 0) QTest::qWait(1); // the receiver accepts while descriptors last
    }
    QTest::qWait(200);
    for (const int socket : flood)
        ::close(socket);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    QTest::qWait(2 * LinkReceiver::kLineWaitMs + 500);
    EXPECT_TRUE(handOver("quake2://127.0.0.1:27919")) << "the listener is back";
    EXPECT_EQ(taken_.size(), 1u);
}
#endif

} // namespace
