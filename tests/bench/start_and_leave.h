#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

namespace {
// Once the event loop has run twice (the first window shown and painted), the program ends
// there, its teardown not counted: both start-up benchmarks stop at the same point.
void leaveOnceShown() {
    QTimer::singleShot(0, [] { QTimer::singleShot(0, [] { std::_Exit(0); }); });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(leaveOnceShown)
