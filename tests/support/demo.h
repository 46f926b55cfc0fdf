#pragma once

#include "support/pack.h"

#include <string>
#include <vector>

/** Demos made by hand, message by message, as the engines write them. */
namespace testing_support::demo {

inline std::string le16(int value) {
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}
inline std::string text(const std::string& value) {
    return value + '\0';
}
/** The server data: protocol, spawn count, demo flag, game folder, player slot, level title,
 *  what the protocol adds (`extra`); `kind` 1 for a client's recording, 2 for a server's. */
inline std::string serverData(int protocol, const std::string& game, const std::string& title,
                              const std::string& extra = {}, char kind = '\x01') {
    return '\x0c' + le32(static_cast<std::uint32_t>(protocol)) + le32(1) + kind + text(game) +
           le16(-1) + text(title) + extra;
}
inline std::string configString(int index, const std::string& value) {
    return '\x0d' + le16(index) + text(value);
}
inline std::string worldModel(const std::string& map) {
    return configString(33, "maps/" + map + ".bsp");
}
inline std::string playerSkin(int slot, const std::string& name) {
    return configString(1312 + slot, name + "\\male/grunt");
}
/** A frame as a server's recording starts it: its number, then entities (left unread). */
inline std::string frame(int number) {
    return '\x14' + le32(static_cast<std::uint32_t>(number)) + "\x12\x80\x8a\x80\x09";
}
/** A block: its length, then its messages. */
inline std::string block(const std::string& messages) {
    return le32(static_cast<std::uint32_t>(messages.size())) + messages;
}
inline const std::string kEnd = le32(0xffffffffu);

/** A whole demo of the game's protocol: the head, `frames` frames from 100, the end; `kind` as
 *  serverData's. */
inline std::string makeDemo(const std::string& map, const std::vector<std::string>& players,
                            int frames, const std::string& game = {}, char kind = '\x01') {
    std::string head = serverData(34, game, "The Edge", {}, kind) + worldModel(map);
    for (std::size_t i = 0; i < players.size(); ++i)
        head += playerSkin(static_cast<int>(i), players[i]);
    std::string demo = block(head);
    for (int i = 0; i < frames; ++i)
        demo += block(frame(100 + i));
    return demo + kEnd;
}

} // namespace testing_support::demo
