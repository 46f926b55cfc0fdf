#pragma once

#include <QLayout>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace testing_support {

/** Renders a window as it is laid out, without showing it. */
inline QPixmap renderWindow(QWidget* window) {
    if (window->layout()) window->layout()->activate();
    return window->grab();
}

/** Renders a window once per page of its tabbed page area, each with the page's name. */
inline void renderPages(QWidget* window,
                        const std::function<void(const QString&, const QPixmap&)>& save) {
    auto* pages = window->findChild<QTabWidget*>();
    if (!pages) {
        save(QString(), renderWindow(window));
        return;
    }
    const int kept = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        save(pages->widget(i)->objectName(), renderWindow(window));
    }
    pages->setCurrentIndex(kept);
}

} // namespace testing_support
