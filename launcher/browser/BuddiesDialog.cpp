/*
 * Lets the player edit a list of names as plain text, one to a line. The constructor fills the box
 * from the names it is given and buddies() splits the text again, so the box itself is the only
 * store. OK and Cancel just close the dialog with a result; whether the typed names count is up to
 * the caller.
 */
#include "browser/BuddiesDialog.h"

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

BuddiesDialog::BuddiesDialog(const std::vector<std::string>& buddies, QWidget* owner)
    : QDialog(owner), buddy_list(ui::named(new QPlainTextEdit(this), "buddy_list")) {
    setWindowTitle(QStringLiteral("Buddies"));
    QStringList lines;
    for (const std::string& buddy : buddies)
        lines << ui::fromPlainText(buddy);
    buddy_list->setPlainText(lines.join('\n'));
    buddy_list->setAccessibleName(QStringLiteral("Buddies"));
    // With no wrapping, one line on the screen is one name, however long it is.
    buddy_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    buddy_list->setMinimumSize(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40,
                               fontMetrics().height() * 12);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Buddies, one name a line (case and colours do not "
                                            "count; * stands for any characters):"),
                             this);
    label->setWordWrap(true);
    column->addWidget(ui::labelFor(label, buddy_list));
    column->addWidget(buddy_list, 1);
    column->addWidget(buttons);
}

std::vector<std::string> BuddiesDialog::buddies() const {
    std::vector<std::string> typed;
    // Blank lines come through as empty names: "a", an empty line and "b" give three entries, and
    // an empty box gives one empty entry rather than none.
    for (const QString& line : buddy_list->toPlainText().split('\n'))
        typed.push_back(ui::fileText(line));
    return typed;
}
