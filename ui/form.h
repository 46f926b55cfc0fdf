#pragma once

#include <QWidget>

class QAbstractButton;

namespace ui {

/**
 * A top-level window that is created once and only shown and hidden. Its show step
 * (FormShow) runs on every change from hidden to shown and only then; showing a visible
 * window brings it to the front. It is centred the first time it is shown and later left
 * where it was. Closing it runs FormClose, which hides it unless a window says otherwise.
 */
class Form : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Normal, Tool, ToolWithoutButtons, Borderless };

    /** Shows the window, or brings it to the front when it is visible already. */
    void showForm();

    virtual void FormShow() {}
    virtual void FormClose() { hide(); }

  protected:
    Form(const QString& caption, Kind kind, bool staysOnTop);

    /** Fixes the window's client area (not resizable). */
    void setClientSize(int width, int height);
    /** Enter presses this button. */
    void setDefaultButton(QAbstractButton* button);
    /** Esc presses this button. */
    void setCancelButton(QAbstractButton* button);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool placed_ = false;
};

} // namespace ui
