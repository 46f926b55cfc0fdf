/*
 * Edits a working copy of the master and list entries, held only as the rows of a list widget,
 * together with the number of requests sent at once. The constructor fills the controls from its
 * arguments, the Add and Remove handlers change the rows, and entries() and queriesInFlight() read
 * the controls back. Nothing is stored here: OK and Cancel only close the dialog with a result,
 * and the caller takes the values from it. An event filter on the entry line keeps Enter there
 * from closing the dialog.
 */
#include "browser/MastersDialog.h"

#include "core/servers/server_lists.h"
#include "core/servers/stored_lists.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/handler.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

using ui::named;

MastersDialog::MastersDialog(const std::vector<std::string>& entries, int queriesInFlight,
                             QWidget* owner)
    : QDialog(owner), master_list(named(new QListWidget(this), "master_list")),
      master_entry(named(new QLineEdit(this), "master_entry")),
      add_master(named(new QPushButton(QStringLiteral("Add"), this), "add_master")),
      remove_master(named(new QPushButton(QStringLiteral("Remove"), this), "remove_master")),
      master_problem(named(new QLabel(this), "master_problem")),
      queries_in_flight(named(new QSpinBox(this), "queries_in_flight")) {
    setWindowTitle(ui::Application::instance().title());
    // These entries go in as they are given; only typed ones pass the check in add_masterClick().
    for (const std::string& entry : entries)
        master_list->addItem(QString::fromStdString(entry));
    master_list->setAccessibleName(QStringLiteral("Masters and lists"));
    master_entry->setPlaceholderText(QStringLiteral("host:port or http://..."));
    master_entry->setAccessibleName(QStringLiteral("Master or list to add"));
    // The message quotes what was typed, and a label left to detect the format by itself could
    // show text such as "<b>x</b>" as markup.
    master_problem->setTextFormat(Qt::PlainText);
    master_problem->setWordWrap(true);
    // The range comes before the value, because a spin box clamps a value to the range it has at
    // that moment, and its default range ends at 99.
    queries_in_flight->setRange(1, core::servers::stored::kMostQueriesInFlight);
    queries_in_flight->setValue(queriesInFlight);
    queries_in_flight->setAccessibleName(QStringLiteral("Status requests in flight at once"));
    queries_in_flight->setToolTip(
        QStringLiteral("Fewer if a slow connection loses replies; the first refresh after OK "
                       "takes it."));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui::connectHandler(add_master, &QPushButton::clicked, this, &MastersDialog::add_masterClick);
    ui::connectHandler(remove_master, &QPushButton::clicked, this,
                       &MastersDialog::remove_masterClick);
    // Enter in the line adds it, and only that; elsewhere Enter is OK.
    master_entry->installEventFilter(this);
    // Remove is enabled only while a row is chosen. The direct call below sets the state the
    // window opens with, which no signal has reported.
    const auto choosing = [this] { remove_master->setEnabled(master_list->currentRow() >= 0); };
    connect(master_list, &QListWidget::currentRowChanged, this, choosing);
    choosing();

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Master servers (host:port) and server lists "
                                              "(http://..., +http://... for 6-byte records):"),
                               this),
                    0, 0, 1, 2);
    // The list spans two rows of the grid, so that Remove can keep to the top beside it.
    grid->addWidget(master_list, 1, 0, 2, 1);
    grid->addWidget(remove_master, 1, 1, Qt::AlignTop);
    grid->addWidget(master_entry, 3, 0);
    grid->addWidget(add_master, 3, 1);
    grid->addWidget(master_problem, 4, 0, 1, 2);
    auto* pace = new QHBoxLayout;
    pace->addWidget(ui::labelFor(new QLabel(QStringLiteral("Servers asked at once:"), this),
                                 queries_in_flight));
    pace->addWidget(queries_in_flight);
    pace->addStretch();
    grid->addLayout(pace, 5, 0, 1, 2);
    grid->addWidget(buttons, 6, 0, 1, 2);
    master_list->setMinimumSize(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56,
                                fontMetrics().height() * 8);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would then take Enter in place of OK.
    for (QPushButton* button : {add_master, remove_master})
        button->setAutoDefault(false);
}

std::vector<std::string> MastersDialog::entries() const {
    std::vector<std::string> kept;
    for (int row = 0; row < master_list->count(); ++row)
        kept.push_back(master_list->item(row)->text().toStdString());
    return kept;
}

int MastersDialog::queriesInFlight() const {
    return queries_in_flight->value();
}

void MastersDialog::add_masterClick() {
    // Spaces around the entry are dropped; a blank line does nothing and leaves an earlier message
    // in place.
    const QString entry = master_entry->text().trimmed();
    if (entry.isEmpty()) return;
    // A refused entry stays in the line to be corrected, and the message quotes at most its first
    // 160 characters.
    if (!core::servers::readListSource(entry.toStdString())) {
        master_problem->setText(
            QStringLiteral("\"%1\" is neither a master (host:port) nor a list (http://...).")
                .arg(entry.left(160)));
        return;
    }
    master_problem->clear();
    master_entry->clear();
    // Fixed-string matching alone ignores case, so the second flag is needed for an exact
    // comparison: entries that differ only in case count as two. An entry already listed is not an
    // error; its row is chosen instead, with the line already emptied.
    const auto same = master_list->findItems(entry, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (!same.isEmpty()) {
        master_list->setCurrentItem(same.front());
        return;
    }
    master_list->addItem(entry);
    // Choosing the new row also enables Remove, through the row change signal.
    master_list->setCurrentRow(master_list->count() - 1);
}

void MastersDialog::remove_masterClick() {
    // takeItem() hands the item over to the caller, so it must be deleted here. With no row chosen
    // it returns null, and deleting null does nothing.
    delete master_list->takeItem(master_list->currentRow());
}

bool MastersDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == master_entry && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the number pad; both add the entry.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            add_master->click();
            return true; // not on to the dialog, whose OK would close it
        }
    }
    return QDialog::eventFilter(watched, event);
}
