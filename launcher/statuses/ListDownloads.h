#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#endif

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QNetworkAccessManager;

/** Says that the list from `source` was cut at the most servers a list keeps. */
QString cutNote(const QString& source, std::size_t beyond);

class QNetworkReply;

/**
 * The public server lists fetched over HTTP: each read as it arrives, refused beyond 4 MB or
 * 10 s, so that an endless or hostile body is never held.
 */
class ListDownloads final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListDownloads)
  public:
    /**
     * The servers a list named; `problem` says why there are none ("<url>: <why>"), or that
     * the list was cut at its bound (cutNote).
     */
    using Done = std::function<void(const std::vector<core::servers::ServerAddress>& listed,
                                    const QString& problem)>;
    explicit ListDownloads(QObject* parent);

    /** Fetches the list at `url`, as records or as text; `done` hears of it once. */
    void fetch(const std::string& url, bool records, Done done);
    /** Ends every download under way; each still tells its `done`. */
    void abortAll();

  private:
    QNetworkAccessManager* http_;
    std::vector<QPointer<QNetworkReply>> downloads_;
};
