#include "statuses/ListDownloads.h"

#include "core/servers/server_lists.h"
#include "support/fake_servers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/**
 * A web server on 127.0.0.1 that answers one request with an endless chunked body, 1 MB a
 * chunk as fast as the loopback takes them, from a thread of its own: nothing in the window
 * thread slows it down.
 */
class EndlessSender {
  public:
    EndlessSender() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessSender() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/list"; }
    std::int64_t sent() const { return sent_; }

  private:
    void serve() {
        const std::string chunk = "100000\r\n" + std::string(0x100000, '1') + "\r\n";
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char request[4096];
            [[maybe_unused]] const auto asked = ::recv(client, request, sizeof request, 0);
            const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            while (!stop_) {
                const auto n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent_ += n;
            }
            ::close(client);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> sent_{0};
    std::thread thread_;
};

/** The process's peak resident memory so far, in kB. */
long peakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An endless chunked list from a fast sender is refused at 4 MB, every time, and what is held
// meanwhile stays bounded: Qt's HTTP thread buffers a reply ahead of its reader unless told not to.
TEST(ListDownloads, AnEndlessChunkedListIsRefusedWithLittleMemory) {
    ListDownloads downloads(nullptr);
    const long before = peakKb();
    for (int run = 0; run < 5; ++run) {
        EndlessSender sender;
        QString problem;
        bool done = false;
        downloads.fetch(sender.url(), false,
                        [&](const std::vector<core::servers::ServerAddress>&, const QString& why) {
                            problem = why;
                            done = true;
                        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000)) << "run " << run;
        EXPECT_EQ(problem, QString::fromStdString(sender.url()) +
                               QStringLiteral(": the list is larger than 4 MB"))
            << "run " << run;
        EXPECT_GT(sender.sent(), 4 << 20) << "the sender sent past the bound";
    }
    const long grown = peakKb() - before;
    std::printf("peak memory grew by %ld kB over five endless lists\n", grown);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer holds freed memory back, which a peak counts
    EXPECT_LT(grown, 24 * 1024) << "kB held beyond the 4 MB a list may have";
#endif
}

// A list longer than a list may be is taken up to the bound, and says it was cut, where and
// by how many; nothing is asked of the servers it names.
TEST(ListDownloads, AListCutAtItsBoundSaysSo) {
    QByteArray body;
    for (std::size_t i = 0; i < core::servers::kMostListed + 7; ++i)
        body += "10.2." + QByteArray::number(int(i / 250)) + "." +
                QByteArray::number(int(i % 250 + 1)) + ":27910\n";
    testing_support::FakeWebServer server(body);
    ListDownloads downloads(nullptr);
    std::size_t listed = 0;
    QString problem;
    bool done = false;
    downloads.fetch(
        server.url("/list"), false,
        [&](const std::vector<core::servers::ServerAddress>& servers, const QString& why) {
            listed = servers.size();
            problem = why;
            done = true;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(listed, core::servers::kMostListed);
    EXPECT_EQ(problem, QString::fromStdString(server.url("/list")) +
                           QStringLiteral(": cut at 10000 servers, 7 more left out"));
}

} // namespace
#endif
