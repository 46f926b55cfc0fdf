#pragma once

#include "core/servers/status.h"

#include <QByteArray>
#include <QStringList>

/** The most bytes of one console line shown; a longer line is cut there. */
inline constexpr std::size_t kMostConsoleLineBytes = 4096;

/** A server console's bytes as lines of plain text: colours cleared, control characters dropped. */
inline QStringList consoleLines(QByteArray bytes) {
    if (bytes.endsWith('\n')) bytes.chop(1);
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n'))
        lines << QString::fromLatin1(core::servers::plainText(
            std::string_view(line.data(), static_cast<std::size_t>(line.size())),
            kMostConsoleLineBytes));
    return lines;
}
