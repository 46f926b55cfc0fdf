#pragma once

#include <QString>

/** The three game types, compared exactly and with case. */
namespace game_types {
inline const QString kDeathmatch = QStringLiteral("Deathmatch");
inline const QString kEraser = QStringLiteral("Deathmatch with Eraser bots");
inline const QString kCtc = QStringLiteral("Catch the Chicken");
} // namespace game_types
