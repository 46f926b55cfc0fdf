#pragma once

#include "application.h"
#include "text.h"

#include <QObject>

#include <exception>

namespace ui {

/** Runs a handler; an exception escaping it ends it and is shown in the error box. */
template <typename Handler> void guard(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Application::instance().showError(fromPathText(e.what()));
    }
}

/** Connects a signal to a window's handler through the guard. */
template <typename Sender, typename Signal, typename Window>
void connectHandler(Sender* sender, Signal signal, Window* window, void (Window::*handler)()) {
    QObject::connect(sender, signal, window,
                     [window, handler] { guard([&] { (window->*handler)(); }); });
}

} // namespace ui
