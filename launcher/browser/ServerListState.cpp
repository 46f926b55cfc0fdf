/*
 * Turns the counts of a round into one sentence and a progress bar. showProgress builds the whole
 * line anew from the Progress it is handed and puts it up through note, so a line set by note
 * alone lasts until showProgress is called again. The "Show all" button changes nothing here: its
 * click goes out as the clearFilters signal, and the owner says through offerClearFilters when the
 * button can be seen.
 */
#include "browser/ServerListState.h"

#include "ui/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using ui::named;

ServerListState::ServerListState(QWidget* parent)
    : QWidget(parent), list_state(named(new QLabel(this), "list_state")),
      list_progress(named(new QProgressBar(this), "list_progress")),
      clear_filters(named(new QPushButton(QStringLiteral("Show all"), this), "clear_filters")) {
    // The line can carry error texts and server names, and plain text keeps anything in them that
    // looks like HTML from being rendered as markup.
    list_state->setTextFormat(Qt::PlainText);
    list_state->setWordWrap(true);
    list_progress->setFormat(QStringLiteral("%v of %m"));
    list_progress->setAccessibleName(QStringLiteral("Servers answered or given up"));
    list_progress->setMaximumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("10000 of 10000")) * 2);
    list_progress->hide();
    clear_filters->setToolTip(QStringLiteral("Clears the filters, so that every server shows"));
    clear_filters->hide();
    connect(clear_filters, &QPushButton::clicked, this, &ServerListState::clearFilters);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(list_state, 1);
    row->addWidget(clear_filters);
    row->addWidget(list_progress);
}

void ServerListState::offerClearFilters(bool offered) {
    clear_filters->setVisible(offered);
}

void ServerListState::note(const QString& line) {
    list_state->setText(line);
}

void ServerListState::showProgress(const ServerListQuery::Progress& progress, const QString& more) {
    const QString problems = progress.problems.join(QStringLiteral("; "));
    QString line;
    if (progress.listed == 0) {
        line = progress.listsPending ? QStringLiteral("Asking for servers...")
               : problems.isEmpty()
                   ? QStringLiteral("No servers found.")
                   : QStringLiteral("No server list could be reached: %1.").arg(problems);
    } else {
        // With 12 listed, 7 answered, 2 silent and 3 being asked the line reads "12 servers: 7
        // answered, 2 no answer, 3 being asked."
        line = (progress.listed == 1 ? QStringLiteral("1 server")
                                     : QStringLiteral("%1 servers").arg(progress.listed)) +
               QStringLiteral(": %1 answered, %2 no answer")
                   .arg(progress.answered)
                   .arg(progress.silent);
        if (progress.asking > 0) line += QStringLiteral(", %1 being asked").arg(progress.asking);
        if (!problems.isEmpty()) line += QStringLiteral(" (%1)").arg(problems);
        line += '.';
        if (progress.leftOut > 0)
            line += QStringLiteral(" %1 left out: a list asks at most %2 ports of one address.")
                        .arg(progress.leftOut)
                        .arg(core::servers::PortsAHost::kMostPortsAHost);
    }
    if (!more.isEmpty()) line += ' ' + more;
    note(line);
    list_progress->setVisible(progress.listed > 0 &&
                              (progress.asking > 0 || progress.listsPending));
    // At least 1, since a QProgressBar whose range is 0 to 0 turns into a busy indicator.
    list_progress->setRange(0, std::max(progress.listed, 1));
    // Silent servers count as done, so 7 answered and 2 silent of 12 show as "9 of 12".
    list_progress->setValue(progress.answered + progress.silent);
}
