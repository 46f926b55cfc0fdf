#include "statuses/ListDownloads.h"

#include "core/servers/server_lists.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace servers = core::servers;

namespace {
constexpr int kTransferTimeoutMs = 9000;     // no byte for this long ends a download
constexpr int kListDeadlineMs = 10000;       // a list's whole download, however slowly it comes
constexpr qint64 kMostListBytes = 4 << 20;   // a list larger than this is refused
constexpr qint64 kReadAheadBytes = 64 << 10; // what the network may bring ahead of the reader
constexpr int kLongestProblem = 160;         // characters of a network error shown

// Text from the network for a label: control characters dropped and cut short, so that a
// hostile error page neither sizes the window nor rings its bell.
QString shortText(const QString& raw) {
    QString shown;
    for (const QChar c : raw) {
        if (shown.size() >= kLongestProblem) return shown + QStringLiteral("...");
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) shown += c;
    }
    return shown;
}
} // namespace

QString cutNote(const QString& source, std::size_t beyond) {
    return QStringLiteral("%1: cut at %2 servers, %3 more left out")
        .arg(source)
        .arg(servers::kMostListed)
        .arg(beyond);
}

ListDownloads::ListDownloads(QObject* parent)
    : QObject(parent), http_(new QNetworkAccessManager(this)) {}

void ListDownloads::abortAll() {
    for (const QPointer<QNetworkReply>& download : std::exchange(downloads_, {}))
        if (download) download->abort();
}

void ListDownloads::fetch(const std::string& url, bool records, Done done) {
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = http_->get(request);
    // Qt's HTTP thread reads ahead of readyRead without a bound unless given one: what a fast
    // sender's endless body brings is then held before the 4 MB bound can refuse it.
    reply->setReadBufferSize(kReadAheadBytes);
    std::erase_if(downloads_, [](const QPointer<QNetworkReply>& download) { return !download; });
    downloads_.emplace_back(reply);
    const QString shown = shortText(QString::fromStdString(url));
    auto body = std::make_shared<QByteArray>();
    auto refusal = std::make_shared<QString>();
    const auto refuse = [reply, refusal](const QString& why) {
        if (refusal->isEmpty()) *refusal = why;
        reply->abort();
    };
    // Read as it arrives, so that an endless body is refused at the bound, not held.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refuse] {
        *body += reply->read(kMostListBytes + 1 - body->size());
        if (body->size() > kMostListBytes) refuse(QStringLiteral("the list is larger than 4 MB"));
    });
    QTimer::singleShot(kListDeadlineMs, reply, [refuse] {
        refuse(QStringLiteral("the list did not come within %1 s").arg(kListDeadlineMs / 1000));
    });
    connect(reply, &QNetworkReply::finished, this,
            [reply, records, shown, body, refusal, done = std::move(done)] {
                reply->deleteLater();
                if (!refusal->isEmpty() || reply->error() != QNetworkReply::NoError) {
                    QString why = *refusal;
                    if (why.isEmpty())
                        why = reply->errorString().startsWith(QLatin1String("Decompression failed"))
                                  ? QStringLiteral("the list's compressed body could not be read")
                                  : shortText(reply->errorString());
                    done({}, QStringLiteral("%1: %2").arg(shown, why));
                    return;
                }
                *body += reply->read(kMostListBytes + 1 - body->size());
                if (body->size() > kMostListBytes) {
                    done({}, QStringLiteral("%1: the list is larger than 4 MB").arg(shown));
                    return;
                }
                const std::string_view bytes(body->data(), static_cast<std::size_t>(body->size()));
                std::size_t beyond = 0;
                const auto listed = records ? servers::readRecordList(bytes, &beyond)
                                            : servers::readTextList(bytes, &beyond);
                done(listed, beyond > 0 ? cutNote(shown, beyond) : QString());
            });
}
