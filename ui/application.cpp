#include "application.h"

#include "core/errors.h"
#include "core/launch.h"
#include "text.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
Application* current = nullptr;
}

Application::Application(QString title) : title_(std::move(title)) {
    current = this;
    // The windows are laid out for a narrow 8 point sans serif, as Arial is.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QApplication::font().family()});
    font.setPointSize(8);
    QApplication::setFont(font);
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(title_);
    // Windows are hidden and shown, never closed one by one: only an end request ends.
    QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() {
    if (current == this) current = nullptr;
}

Application& Application::instance() {
    return *current;
}

void Application::showMessage(const QString& text) {
    show(BoxKind::Message, text);
}

void Application::showError(const QString& text) {
    show(BoxKind::Error, fromPathText(core::errorBoxText(pathText(text))));
}

void Application::show(BoxKind kind, const QString& text) {
    if (recorder_) {
        recorder_(kind, text);
        return;
    }
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title_,
                    text, QMessageBox::Ok, mainWindow_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool Application::launch(const core::LaunchRequest& request) const {
    void* owner = nullptr;
#ifdef _WIN32
    if (mainWindow_) owner = reinterpret_cast<void*>(mainWindow_->winId());
#endif
    return core::launchProgram(request, owner);
}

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

void Application::requestEnd() {
    endRequested_ = true;
    QCoreApplication::exit(0);
}

} // namespace ui
