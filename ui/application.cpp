/*
 * Holds the process-wide application object through which the windows show boxes, ask questions,
 * launch programs and end the program. Messages, errors and failed launches all meet in show(),
 * which hands them to the recorder when one is set and otherwise opens a modal box over the window
 * found by boxOwner(). Questions go to the answerer in the same way, so both can run without a
 * user. The constructor registers the object for instance() and sets the application's font and
 * name, so it has to run before windows rely on them.
 */
#include "application.h"

#include "core/errors.h"
#include "core/launch/launch.h"
#include "controls.h"
#include "text.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

namespace ui {

namespace {
// The object built last, or null once that one is destroyed; not owned.
Application* current = nullptr;
}

// Only puts the path together; nothing is created. The temporary folder steps in when the system
// names no runtime folder.
QString runtimeFile(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(name);
}

Application::Application(QString title) : title_(std::move(title)) {
    current = this;
    // The windows are laid out for a narrow 8 point sans serif, as Arial is. Under Wine,
    // Liberation Sans draws no capital I at 96 DPI: the next family that does is taken.
    const QFont font = drawingFont({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")},
                                   8, QStringLiteral("Il"));
    QApplication::setFont(font);
    // An empty display name keeps Qt from adding the program's name to window titles.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(title_);
    // Windows are hidden and shown, never closed one by one: only an end request ends.
    QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() {
    // An older object that goes after a newer one was built must not unregister the newer one.
    if (current == this) current = nullptr;
}

// An Application must be alive: the pointer is not checked.
Application& Application::instance() {
    return *current;
}

void Application::showMessage(const QString& text) {
    show(BoxKind::Message, title_, text);
}

// The full stop rule of core::errorBoxText is applied here, so callers pass the bare message.
void Application::showError(const QString& text) {
    show(BoxKind::Error, title_, fromPathText(core::errorBoxText(pathText(text))));
}

// Prefers the active window, then a visible one that stays on top, which could otherwise cover the
// box, then the main window. The result may be null, and the box then has no owner.
QWidget* Application::boxOwner() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    return mainWindow_;
}

// Returns only after the user has closed the box, unless a recorder took it. Errors and failed
// launches share the critical icon.
void Application::show(BoxKind kind, const QString& caption, const QString& text) {
    if (recorder_) {
        recorder_(kind, caption, text);
        return;
    }
    QWidget* owner = boxOwner();
    QMessageBox box(kind == BoxKind::Message ? QMessageBox::NoIcon : QMessageBox::Critical, caption,
                    text, QMessageBox::Ok, owner);
    // Above its window also where the window manager ignores whose box it is.
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Anything but a clear yes is a no: the answerer must return exactly "yes", and No is the default
// button.
bool Application::askYesNo(const QString& question) {
    if (answerer_) return answerer_(question) == QStringLiteral("yes");
    QMessageBox box(QMessageBox::Question, title_, question, QMessageBox::Yes | QMessageBox::No,
                    boxOwner());
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

// nullopt means cancelled, while an empty text that was confirmed comes back as an empty string.
// An answerer sees only the label.
std::optional<QString> Application::askText(const QString& label, const QString& initial,
                                             bool secret) {
    if (answerer_) return answerer_(label);
    bool ok = false;
    const QString text = QInputDialog::getText(
        boxOwner(), title_, label, secret ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

bool Application::launch(const core::LaunchRequest& request, std::int64_t* processId) {
    void* owner = nullptr;
#ifdef _WIN32
    if (mainWindow_) owner = reinterpret_cast<void*>(mainWindow_->winId());
#endif
    const core::LaunchResult result = core::launchProgram(request, owner);
    if (processId) *processId = result.processId;
    // A failure without a text shows no box, and the caller learns of it from the result alone.
    // show() adds no full stop, so it is added here.
    if (!result && !result.failure.empty())
        show(BoxKind::Launch, fromPathText(request.program), fromPathText(result.failure + "."));
    return result.started;
}

// No exception leaves this method; the error is shown before false is returned.
bool Application::startSafely(const std::function<void()>& start) {
    try {
        start();
        return true;
    } catch (const std::exception& e) {
        showError(fromPathText(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unexpected error during start-up"));
    }
    return false;
}

// beforeEnd_ is skipped once an end was requested, but exit() is called on each request. It only
// tells the event loop to return, so the caller's code still runs on.
void Application::requestEnd() {
    if (beforeEnd_ && !endRequested_) beforeEnd_();
    endRequested_ = true;
    QCoreApplication::exit(0);
}

} // namespace ui
