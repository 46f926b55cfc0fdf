/*
 * Keeps a read-only text of what a Run would start and write, rebuilt from the plan while the
 * window is open. showPreview fills the text, shows the window and starts a timer, whose ticks
 * call refresh until the window is hidden. refresh takes the new text from planText, which also
 * leaves the start line in commandLine_ for the copy button. As this repeats several times a
 * second, runPlan and otherStart must not write files or start anything.
 */
#include "RunPreview.h"

#include "PlannedRun.h"

#include "core/errors.h"
#include "core/launch/run_plan.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/placement.h"
#include "ui/text.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using ui::named;

namespace {
constexpr int kFollowMs = 300; // how often an open preview looks at the controls again

// A file's bytes with the server's passwords hidden: the preview may be on a shared screen.
std::string hidePassword(std::string bytes) {
    for (const std::string line : {"set password \"", "set rcon_password \""})
        for (std::size_t at = bytes.find(line); at != std::string::npos;
             at = bytes.find(line, at)) {
            const std::size_t start = at + line.size();
            const std::size_t end = bytes.find('"', start);
            if (end == std::string::npos) break;
            // The search goes on behind the opening quote, so the loop moves forward each time. In
            // set password "abc" the abc becomes eight stars; an empty password gets them too, and
            // the fixed count tells nothing of the length.
            bytes.replace(start, end - start, "********");
            at = start;
        }
    return bytes;
}

// A file's bytes as text to read: 8-bit characters, one line a line.
QString shownText(const std::string& bytes) {
    QString text = ui::fromFileText(bytes);
    // The text box gives its lines back parted by a line feed alone; with carriage returns left
    // in, refresh would see a difference at each tick.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
} // namespace

// plans is kept by reference and must outlive the window; SetupForm passes itself as both plans
// and owner. The timer is set up here but first started by showPreview.
RunPreview::RunPreview(const PlannedRun& plans, QWidget* owner)
    : QWidget(owner, Qt::Window), plans_(plans),
      preview_text(named(new QPlainTextEdit(this), "preview_text")),
      copy_line(named(new QPushButton(QStringLiteral("Copy the command line"), this), "copy_line")),
      follow_(new QTimer(this)) {
    setObjectName(QStringLiteral("run_preview"));
    setWindowTitle(QStringLiteral("What Run does"));
    preview_text->setReadOnly(true);
    // A long command line wraps rather than running out of sight.
    preview_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    preview_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    preview_text->setAccessibleName(QStringLiteral("What Run does"));
    preview_text->setFont(ui::fixedFont());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy_line);
    buttons->addStretch();
    auto* column = new QVBoxLayout(this);
    column->addWidget(preview_text, 1);
    column->addLayout(buttons);
    resize(640, 480);

    follow_->setInterval(kFollowMs);
    connect(follow_, &QTimer::timeout, this, &RunPreview::refresh);
    ui::connectHandler(copy_line, &QPushButton::clicked, this, &RunPreview::copy_lineClick);
}

void RunPreview::showPreview() {
    refresh();
    if (isHidden()) {
        if (!placed_) ui::centreInsideScreen(*this);
        ui::keepInsideScreen(*this);
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
    // Started last, since the refresh above stops a timer still running from before the window was
    // closed.
    follow_->start();
}

QString RunPreview::text() const {
    return preview_text->toPlainText();
}

void RunPreview::refresh() {
    if (isHidden() && follow_->isActive()) follow_->stop(); // closed: nothing to follow
    const QString now = planText(commandLine_);
    // Setting the text resets the cursor and selection, so an unchanged plan leaves the box alone.
    if (now != preview_text->toPlainText()) preview_text->setPlainText(now);
}

void RunPreview::copy_lineClick() {
    QApplication::clipboard()->setText(commandLine_);
}

QString RunPreview::planText(QString& commandLine) const {
    namespace plan = core::run_plan;
    QString text;
    try {
        // When runPlan throws, nothing has been added to the text yet, so the reason stands where
        // the plan would be.
        const plan::RunPlan run = plans_.runPlan();
        commandLine = ui::fromPathText(plan::commandLine(run.start));
        text += QStringLiteral("Run starts, in %1:\n%2\n")
                    .arg(ui::fromPathText(run.start.workingDirectory), commandLine);
        for (const std::string& folder : run.folders)
            text += QStringLiteral("\nRun makes the folder %1 when it is missing.\n")
                        .arg(ui::fromPathText(folder));
        // One arg call with several values fills them in a single pass, so a %2 inside a file's
        // own text is shown as it is.
        for (const plan::PlannedFile& file : run.files)
            text +=
                QStringLiteral("\nRun writes %1%2:\n%3")
                    .arg(ui::fromPathText(file.path),
                         file.secret ? QStringLiteral(", for its owner's eyes only") : QString(),
                         shownText(file.secret ? hidePassword(file.bytes) : file.bytes));
        if (run.dedicated)
            text += QStringLiteral("\nThe server runs in a Server window, on port %1.\n")
                        .arg(run.serverPort);
        text += QStringLiteral("\nRun copies no file.\n");
    } catch (const std::exception& e) {
        text += QStringLiteral("Run cannot start: %1\n").arg(QString::fromLocal8Bit(e.what()));
    }
    // Asked outside the try, so the second start is listed even when Run itself cannot start.
    if (const auto other = plans_.otherStart())
        text += QStringLiteral("\n%1 starts, in %2:\n%3\n%4\n")
                    .arg(other->caption, ui::fromPathText(other->start.workingDirectory),
                         ui::fromPathText(plan::commandLine(other->start)), other->joins);
    return text;
}
