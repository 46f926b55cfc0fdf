#pragma once

#include "ui/application.h"

#include <cstdio>

/**
 * The boxes the launcher would show, printed on stderr ("box: <caption>: <text>") and counted,
 * for the end-to-end drivers: a driver that saw one ends with a failure.
 */
class PrintedBoxes {
  public:
    explicit PrintedBoxes(ui::Application& application) {
        application.setBoxRecorder(
            [this](ui::BoxKind, const QString& caption, const QString& text) {
                std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
                ++count_;
            });
    }
    int count() const { return count_; }

  private:
    int count_ = 0;
};
