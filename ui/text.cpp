/*
 * Converts between Qt strings and byte strings, with one pair of functions for file contents and
 * one for paths and messages.
 */
#include "text.h"

namespace ui {

std::string fileText(const QString& text) {
#ifdef _WIN32
    return text.toLocal8Bit().toStdString();
#else
    return text.toLatin1().toStdString();
#endif
}

// Passing the size keeps zero bytes inside the text.
QString fromFileText(const std::string& bytes) {
#ifdef _WIN32
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
#else
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
#endif
}

std::string pathText(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

QString fromPathText(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace ui
