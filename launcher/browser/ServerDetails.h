#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/status.h"
#endif

#include <QSplitter>

#include <optional>
#include <string>
#include <vector>

class QTreeWidget;

/**
 * The chosen server's players (most frags first, buddies marked) and settings, side by side,
 * as plain text.
 */
class ServerDetails final : public QSplitter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerDetails)
  public:
    explicit ServerDetails(QWidget* parent);
    /** Shows what the server said; nothing for a server that has not answered. */
    void showStatus(const std::optional<core::servers::Status>& status,
                    const std::vector<std::string>& buddies = {});

  private:
    QTreeWidget* players;
    QTreeWidget* rules;
};
