#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

/**
 * The values of a window's controls as text, for presets: read from each kind of control and
 * set back, a value that a control cannot take refused and the control left as it was.
 */
namespace ui::control_values {

/**
 * The controls whose values a preset keeps, in the window's order: every check box, number
 * box, drop-down, editable line, editable memo, track bar and option group that has an object
 * name, but those named in `left`.
 */
std::vector<QWidget*> controls(QWidget& window, const QStringList& left = {});

/**
 * A control's value as text: a check box "0", "1" or "2" (grayed), a number box its text, a
 * drop-down "picked:" or "typed:" and its text, a line or memo its text, a track bar and an
 * option group the position.
 */
QString valueOf(const QWidget* control);

/** Sets a control to a value as valueOf() gives it; false, the control unchanged, when it cannot
 * take it. */
bool setValue(QWidget* control, const QString& value);

} // namespace ui::control_values
