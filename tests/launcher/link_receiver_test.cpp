#include "LinkReceiver.h"

#include "support/skip.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using core::servers::ServerAddress;
using testing_support::TempDir;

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
    // The second link names no port and arrives with 27910.
    EXPECT_EQ(taken_, (std::vector<ServerAddress>{{"127.0.0.1", 27911}, {"q2.example.org", 27910}}));

    LinkReceiver second(name_);
    EXPECT_FALSE(second.listen()) << "the first Tarnwick keeps the socket";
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
    for (const QByteArray& bytes : ignored) sendRaw(bytes);
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(taken_.empty()) << taken_.front().text();
    sendRaw("quake2://127.0.0.1:27913\nquake2://127.0.0.1:27914\n");
    EXPECT_EQ(taken_, (std::vector<ServerAddress>{{"127.0.0.1", 27913}})) << "one link a connection";
}

#ifndef _WIN32
TEST_F(Links, ASocketLeftByATarnwickThatEndedIsTakenOver) {
    // A crashed Tarnwick leaves its socket file, with nobody behind it.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = name_.toStdString();
    // The structure starts zeroed and the copy leaves its last byte alone, so the path stays
    // terminated.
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
    ::chmod(dir_.path().c_str(), 0777);    // the folder stands open: the socket itself must refuse
    ::chmod(name_.toLocal8Bit().constData(), 0777);
    // Held as a plain string and captured by value, so the sender's code needs nothing from the
    // fixture.
    const std::string path = name_.toStdString();
    const auto result = testing_support::runUnprivileged([path] {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const char link[] = "quake2://127.0.0.1:27916\n";
            // The length leaves out the closing zero byte. The result does not matter, since a
            // refused sender may fail here.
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
#endif

} // namespace
