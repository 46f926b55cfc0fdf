/*
 * Turns the state of a window's controls into strings and back, so that presets can store them.
 * One function picks the named, editable controls, one reads a control and one writes it, each
 * finding the kind by trying casts in turn. The reading and writing must stay in step: a new kind
 * of control needs a branch in all three, and the prefixes for drop-downs must be the same in both
 * directions. Writing checks the text before touching the control, so a refused value changes
 * nothing.
 */
#include "control_values.h"

#include "controls.h"

#include <QLineEdit>

#include <limits>

namespace ui::control_values {

namespace {

// These prefixes tell a chosen item from typed text with the same letters, which the text alone
// could not.
const QString kPicked = QStringLiteral("picked:");
const QString kTyped = QStringLiteral("typed:");

// A line that is a control of its own: not the editor inside a number box or a drop-down.
bool isOwnLine(const QLineEdit* line) {
    // Number boxes and editable drop-downs hold a QLineEdit as a child. Without this test their
    // text would be kept twice, once for the box and once for its inner line.
    const QWidget* parent = line->parentWidget();
    return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(parent) &&
           !qobject_cast<const QComboBox*>(parent);
}

bool isKept(const QWidget* widget) {
    // The object name is what a preset can know a control by, so nameless ones are left out, as
    // are Qt's internal widgets, whose names begin with "qt_".
    if (widget->objectName().isEmpty() || widget->objectName().startsWith(QStringLiteral("qt_")))
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return isOwnLine(line);
    if (const auto* memo = qobject_cast<const Memo*>(widget)) return !memo->isReadOnly();
    return qobject_cast<const CheckBox*>(widget) || qobject_cast<const NumberBox*>(widget) ||
           qobject_cast<const DropDown*>(widget) || qobject_cast<const TrackBar*>(widget) ||
           qobject_cast<const RadioGroup*>(widget);
}

// An integer of the text, within [low, high]; false when there is none.
bool integerIn(const QString& text, int low, int high, int& number) {
    // The number is written only on success, so the caller's variable keeps its value when the
    // text is refused.
    bool ok = false;
    const int read = text.toInt(&ok);
    if (!ok || read < low || read > high) return false;
    number = read;
    return true;
}

} // namespace

std::vector<QWidget*> controls(QWidget& window, const QStringList& left) {
    std::vector<QWidget*> found;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (isKept(widget) && !left.contains(widget->objectName())) found.push_back(widget);
    return found;
}

QString valueOf(const QWidget* control) {
    if (const auto* box = qobject_cast<const CheckBox*>(control))
        return QString::number(box->checkState() == Qt::Checked            ? 1
                               : box->checkState() == Qt::PartiallyChecked ? 2
                                                                           : 0);
    if (const auto* number = qobject_cast<const NumberBox*>(control)) return number->text();
    // The prefix follows selectedIndex(), not the text: "picked:abc" when an item was chosen,
    // "typed:abc" when the same letters were typed in.
    if (const auto* list = qobject_cast<const DropDown*>(control))
        return (list->selectedIndex() >= 0 ? kPicked : kTyped) + list->currentText();
    if (const auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
    if (const auto* memo = qobject_cast<const Memo*>(control)) return memo->text();
    if (const auto* bar = qobject_cast<const TrackBar*>(control))
        return QString::number(bar->value());
    if (const auto* group = qobject_cast<const RadioGroup*>(control))
        return QString::number(group->itemIndex());
    // A widget of no known kind gives a null string.
    return {};
}

bool setValue(QWidget* control, const QString& value) {
    int number = 0;
    if (auto* box = qobject_cast<CheckBox*>(control)) {
        // Grayed (2) is accepted only by a tristate box. QCheckBox turns tristate on by itself
        // when set to partially checked, so without this limit a preset could change the box's
        // kind.
        if (!integerIn(value, 0, box->isTristate() ? 2 : 1, number)) return false;
        box->setCheckState(number == 1   ? Qt::Checked
                           : number == 2 ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
        return true;
    }
    if (auto* numberBox = qobject_cast<NumberBox*>(control)) {
        // The box's own rule: a signed 32-bit decimal number; anything else is not one.
        bool ok = false;
        const qlonglong read = value.toLongLong(&ok);
        if (!ok || read < std::numeric_limits<qint32>::min() ||
            read > std::numeric_limits<qint32>::max())
            return false;
        // The text goes in as it was given, not rewritten from the number, so valueOf() returns
        // the same string later.
        numberBox->setText(value);
        return true;
    }
    if (auto* list = qobject_cast<DropDown*>(control)) {
        if (value.startsWith(kPicked)) {
            // Looked up by text, so a preset still fits when the list's order has changed. With
            // duplicate items the first match is picked.
            const int index = list->findText(value.mid(kPicked.size()), Qt::MatchExactly);
            if (index < 0) return false; // an item this list does not have
            list->pick(index);
            return true;
        }
        if (!value.startsWith(kTyped)) return false;
        // Clears the choice first: setEditText() does not count as typing by the user, so on its
        // own it would leave the earlier pick recorded.
        list->pick(-1);
        list->setEditText(value.mid(kTyped.size()));
        return true;
    }
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        // QLineEdit would cut a longer text off silently; refusing it leaves the old text whole.
        if (value.size() > line->maxLength()) return false;
        line->setText(value);
        return true;
    }
    if (auto* memo = qobject_cast<Memo*>(control)) {
        memo->setText(value);
        return true;
    }
    if (auto* bar = qobject_cast<TrackBar*>(control)) {
        // QSlider would move a value outside its range to the nearest end, so the range is checked
        // here to refuse it instead.
        if (!integerIn(value, bar->minimum(), bar->maximum(), number)) return false;
        bar->setValue(number);
        return true;
    }
    if (auto* group = qobject_cast<RadioGroup*>(control)) {
        // -1 stands for no option chosen, as itemIndex() gives it, and is the only value an empty
        // group accepts.
        if (!integerIn(value, -1, group->count() - 1, number)) return false;
        group->setItemIndex(number);
        return true;
    }
    return false;
}

} // namespace ui::control_values
