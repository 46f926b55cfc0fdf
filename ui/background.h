#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <type_traits>
#include <utility>

namespace ui {

/**
 * The threads that disk work and name look-ups run on: never waited for, so that ending the
 * program never waits for a slow disk or a silent resolver (Qt's global pool is waited for).
 */
QThreadPool& backgroundThreads();

/**
 * Runs `work` off the window thread (on `threads`), then `done` on the thread of `context`
 * with what it gave: nullopt when it threw. Nothing is called back once `context` has gone.
 */
template <typename Work, typename Done>
void runThenCallback(QObject* context, Work work, Done done,
                     QThreadPool& threads = backgroundThreads()) {
    using Result = std::invoke_result_t<Work&>;
    static_cast<void>(
        QtConcurrent::run(&threads, [work = std::move(work)]() mutable -> std::optional<Result> {
            try {
                return work();
            } catch (...) {
                return std::nullopt;
            }
        }).then(context, std::move(done)));
}

} // namespace ui
