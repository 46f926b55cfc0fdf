#include "background.h"

namespace ui {

QThreadPool& backgroundThreads() {
    static auto* pool = new QThreadPool; // deliberately never destroyed
    return *pool;
}

} // namespace ui
