#pragma once

#include <QString>

#include <string>

namespace ui {

/**
 * Bytes of configuration files and memos: the ANSI code page on Windows, Latin-1 elsewhere
 * (a character outside it becomes "?"), so loading and saving keep every byte.
 */
std::string fileText(const QString& text);
QString fromFileText(const std::string& bytes);

/** Paths and messages as core/ speaks them: the local 8-bit encoding (UTF-8 on Linux). */
std::string pathText(const QString& text);
QString fromPathText(const std::string& bytes);

/** Text the network readers made plain: printable ASCII. */
inline QString fromPlainText(const std::string& plain) {
    return QString::fromLatin1(plain);
}

} // namespace ui
