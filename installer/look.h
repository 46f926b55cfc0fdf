#pragma once

class QLabel;
class QWidget;

/** The installer's look: black windows, red bold labels. */
namespace installer_look {
void paintBlack(QWidget* window);
QLabel* redLabel(QLabel* label, int pointSize = 0);
} // namespace installer_look
