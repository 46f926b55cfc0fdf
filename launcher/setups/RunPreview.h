#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class PlannedRun;

/**
 * What a setup window's Run will do, before it does it: the line that starts the game, ready
 * to paste into a shell, and every file Run writes with its whole text. It follows the
 * window's controls while it is open. The text comes from the window's own plan of the Run,
 * which Run carries out, so the two cannot differ.
 */
class RunPreview final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunPreview)
  public:
    /** The preview of `plans`, a window of its own that belongs to `owner`. */
    RunPreview(const PlannedRun& plans, QWidget* owner);
    /** Shows the window, brought to the front, with the plan as it stands. */
    void showPreview();
    /** The preview's text as it shows now. */
    QString text() const;
    /** Reads the plan again and shows it when it changed. */
    void refresh();
    void copy_lineClick();

  private:
    bool placed_ = false; ///< shown once: the player's place is kept from then on
    /** The text for the plan as it stands; `commandLine` gets the line that starts it. */
    QString planText(QString& commandLine) const;

    const PlannedRun& plans_;
    QString commandLine_;
    QPlainTextEdit* preview_text;
    QPushButton* copy_line;
    QTimer* follow_;
};
