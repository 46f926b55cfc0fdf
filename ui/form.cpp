#include "form.h"

#include "handler.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>

namespace ui {

namespace {
Qt::WindowFlags flagsFor(Form::Kind kind, bool staysOnTop) {
    // CustomizeWindowHint switches off the default title bar hints, so a window gets just the
    // buttons named here.
    Qt::WindowFlags flags;
    switch (kind) {
    case Form::Kind::Normal:
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    case Form::Kind::Tool:
        flags =
            Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case Form::Kind::ToolWithoutButtons:
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    case Form::Kind::Borderless:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    }
    if (staysOnTop) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}
} // namespace

Form::Form(const QString& caption, Kind kind, bool staysOnTop)
    : QWidget(nullptr, flagsFor(kind, staysOnTop)) {
    setWindowTitle(caption);
}

void Form::showForm() {
    // Raised and activated also when first shown: a window that another opens comes above it,
    // where some window managers would map it below the one that is active.
    show();
    raise();
    activateWindow();
}

void Form::setClientSize(int width, int height) {
    setFixedSize(width, height);
    // A fixed border and no maximise button on Windows (and Wine's window managers) too,
    // where a fixed size alone still draws resize grips.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
}

void Form::setDefaultButton(QAbstractButton* button) {
    // Return is the main key and Enter the one on the keypad. click() works on a hidden button
    // too, hence the visibility test. With the button as context, the connection ends when the
    // button is destroyed.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled()) button->click();
        });
}

void Form::setCancelButton(QAbstractButton* button) {
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, button,
            [button] {
                if (button->isVisible() && button->isEnabled()) button->click();
            });
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // restored from the task bar: no show step
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Centring uses the frame, title bar included, and move also takes the frame's corner.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    guard([this] { FormShow(); });
}

void Form::closeEvent(QCloseEvent* event) {
    // An accepted event would make Qt hide the window whatever FormClose did.
    event->ignore(); // FormClose decides: most windows only hide
    guard([this] { FormClose(); });
}

} // namespace ui
