#include "application.h"

#include "controls.h"
#include "core/errors.h"
#include "core/launch/launch.h"
#include "text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ui {

namespace {
// The object built last, or null once that one is destroyed; not owned.
Application* current = nullptr;
}

namespace {
#ifndef _WIN32
/** Whether `folder` is a folder (no link) of this user's that nobody else may enter. */
bool ownPrivateFolder(const QString& folder) {
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

/** A private folder of the user's for `folder`, made 0700 when missing; empty if not theirs. */
QString madePrivate(const QString& folder) {
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return ownPrivateFolder(folder) ? folder : QString();
}
#endif
} // namespace

QString runtimeFile(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#ifdef _WIN32
    if (folder.isEmpty()) folder = QDir::tempPath();
#else
    // Never a folder others share, where another user's file could stand in the way.
    if (folder.isEmpty() || !ownPrivateFolder(folder)) {
        folder = madePrivate(QDir::tempPath() + QStringLiteral("/tarnwick-%1").arg(::geteuid()));
        if (folder.isEmpty() && QDir().mkpath(QDir::homePath() + QStringLiteral("/.cache")))
            folder = madePrivate(QDir::homePath() + QStringLiteral("/.cache/tarnwick-runtime"));
        if (folder.isEmpty()) return {};
    }
#endif
    return QDir(folder).filePath(name);
}

Application::Application(QString title) : title_(std::move(title)) {
    current = this;
    // The windows are laid out for a narrow 8 point sans serif, as Arial is. Under Wine,
    // Liberation Sans draws no capital I at 96 DPI: the next family that does is taken, and
    // where neither Arial nor Tahoma is there, DejaVu's condensed face, in which the windows'
    // texts fit as in Arial (DejaVu Sans is too wide for them).
    const QFont font = drawingFont(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Tahoma"),
         QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")},
        8, QStringLiteral("Il"));
    QApplication::setFont(font);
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

namespace {
void widenForCaption(QMessageBox& box) {
    // A message box sizes itself to its text: a short one would cut its caption in the title
    // bar ("Tarn... r 1.0"). Its grid takes a row as wide as the caption needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160,
                                      0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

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
    widenForCaption(box);
    box.exec();
}

bool Application::askYesNo(const QString& question) {
    if (answerer_) return answerer_(question) == QStringLiteral("yes");
    QMessageBox box(QMessageBox::Question, title_, question, QMessageBox::Yes | QMessageBox::No,
                    boxOwner());
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    widenForCaption(box);
    return box.exec() == QMessageBox::Yes;
}

std::optional<bool> Application::askYesNoCancel(const QString& question) {
    if (answerer_) {
        const auto answer = answerer_(question);
        if (answer == QStringLiteral("yes")) return true;
        if (answer == QStringLiteral("no")) return false;
        return std::nullopt;
    }
    QMessageBox box(QMessageBox::Question, title_, question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, boxOwner());
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    widenForCaption(box);
    const int answer = box.exec();
    if (answer == QMessageBox::Cancel) return std::nullopt;
    return answer == QMessageBox::Yes;
}

std::optional<QString> Application::askText(const QString& label, const QString& initial,
                                            bool secret) {
    if (answerer_) return answerer_(label);
    QInputDialog box(boxOwner());
    box.setWindowTitle(title_);
    box.setLabelText(label);
    box.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    box.setTextValue(initial);
    // Wide enough for its caption, which a title bar would otherwise cut.
    box.setMinimumWidth(box.fontMetrics().horizontalAdvance(title_) + 160);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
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

bool Application::requestEnd() {
    const bool first = !endRequested_;
    endRequested_ = true;
    if (!beforeEnd_ || !first) {
        QCoreApplication::exit(0);
        return true;
    }
    if (beforeEnd_([] { QCoreApplication::exit(0); })) return true;
    endRequested_ = false; // cancelled: a later request asks again
    return false;
}

} // namespace ui
