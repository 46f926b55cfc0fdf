#pragma once

#include "statuses/ServerListQuery.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

/**
 * The Servers window's state line: how many servers are listed, answered and given up, the
 * sources that failed, a line a command leaves; and beside it, while a round runs, a bar of
 * the servers answered or given up out of those listed.
 */
class ServerListState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerListState)
  public:
    explicit ServerListState(QWidget* parent);

    /** Shows where a round stands, followed by `more` when there is any. */
    void showProgress(const ServerListQuery::Progress& progress, const QString& more);
    /** Shows a line of its own, until the round's next change. */
    void note(const QString& line);
    /** Offers "Show all", which clears the filters, while they hide servers. */
    void offerClearFilters(bool offered);

  signals:
    void clearFilters();

  private:
    QLabel* list_state;
    QProgressBar* list_progress;
    QPushButton* clear_filters;
};
