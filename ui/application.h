#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace core {
struct LaunchRequest;
}

namespace ui {

/**
 * A file of this user's that lives only while the session does (a lock, a socket): in the
 * runtime folder, which only the user may enter. Where there is none of the user's own, in a
 * folder of theirs made for it (0700, checked to be theirs alone): in the temporary folder,
 * else in their cache folder; empty when neither can be made so.
 */
QString runtimeFile(const QString& name);

enum class BoxKind {
    Message,
    Error,
    Launch, ///< a program could not be started: captioned with its file name, as a shell would
};

/**
 * The program's application object: its title, its message box and error box, and the
 * request to end. One exists per program; the windows reach it through instance().
 */
class Application final {
  public:
    explicit Application(QString title);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& instance();

    const QString& title() const { return title_; }

    /** A modal box with one OK button, captioned with the title. */
    void showMessage(const QString& text);
    /** A modal box with the error icon; the text gets its full stop (errorBoxText). */
    void showError(const QString& text);

    /**
     * Runs the program's start-up (creating and showing its windows). An error escaping it is
     * shown in the error box and gives false: the program then ends with a failure code.
     */
    bool startSafely(const std::function<void()>& start);

    /**
     * Ends the program once the running handler has returned to the event loop; false when
     * the player cancelled the end (the program goes on).
     */
    bool requestEnd();
    /**
     * What is done (and asked) first when the program is asked to end; the program ends once
     * it calls the function it is given (at once or later: nothing waits for it meanwhile).
     * It gives false when the player cancelled the end.
     */
    void setBeforeEnd(std::function<bool(std::function<void()> end)> beforeEnd) {
        beforeEnd_ = std::move(beforeEnd);
    }
    bool endRequested() const { return endRequested_; }

    /** The first window created: the owner of every program this one starts. */
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    QWidget* mainWindow() const { return mainWindow_; }

    /**
     * Starts another program on behalf of the main window, without waiting for it. Where no
     * Windows shell reports a failed start, a box captioned with the program's file name says
     * what could not be started and why; Tarnwick itself adds no message. `processId` gets
     * the started program's process where it is known (0 where not).
     */
    bool launch(const core::LaunchRequest& request, std::int64_t* processId = nullptr);

    /**
     * The window a box belongs to and opens above: the active window, else a shown window that
     * stays on top (a picker), else the main window.
     */
    QWidget* boxOwner() const;

    /** A question with Yes and No, No first in focus; true for Yes. */
    bool askYesNo(const QString& question);
    /** A question with Yes, No and Cancel, Cancel first in focus; nullopt for Cancel. Tests
     *  answer "yes", "no", or anything else for Cancel. */
    std::optional<bool> askYesNoCancel(const QString& question);
    /** Asks for a line of text, proposing `initial`; nullopt when the user cancels. */
    std::optional<QString> askText(const QString& label, const QString& initial,
                                   bool secret = false);
    /**
     * Tests answer questions here instead of the user: the answer to a text question, or
     * "yes"/"no" to a Yes/No one; nullopt cancels.
     */
    using Answerer = std::function<std::optional<QString>(const QString& question)>;
    void setAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

    /** Tests answer boxes here instead of the user; nothing modal is shown then. */
    using BoxRecorder = std::function<void(BoxKind, const QString& caption, const QString& text)>;
    void setBoxRecorder(BoxRecorder recorder) { recorder_ = std::move(recorder); }

  private:
    void show(BoxKind kind, const QString& caption, const QString& text);

    QString title_;
    QWidget* mainWindow_ = nullptr;
    bool endRequested_ = false;
    std::function<bool(std::function<void()>)> beforeEnd_;
    BoxRecorder recorder_;
    Answerer answerer_;
};

} // namespace ui
