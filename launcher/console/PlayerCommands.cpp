/*
 * Turns a slot, an address, typed text or a map name into one console command line. The functions
 * keep no state and send nothing: nullopt means there is nothing to send, and input that cannot be
 * used throws `core::Error`.
 */
#include "console/PlayerCommands.h"

#include "../../ui/application.h"
#include "../../ui/text.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/servers/remote_console.h"

namespace player_commands {

QString kick(int slot) {
    return QStringLiteral("kick %1").arg(slot);
}

std::optional<QString> ban(const QString& address) {
    const QString ip = QString::fromStdString(core::servers::playerIp(ui::fileText(address)));
    // Comes before the question, so nobody is asked about an address that would be refused anyway.
    if (ip.isEmpty()) throw core::Error("This player's address cannot be banned");
    if (!ui::Application::instance().askYesNo(
            QStringLiteral("Ban %1 from this server? Nobody from that address can join until the "
                           "ban is lifted (sv removeip).")
                .arg(ip)))
        return std::nullopt;
    return QStringLiteral("sv addip %1").arg(ip);
}

std::optional<QString> say(const QString& text) {
    const QString said = text.trimmed();
    if (said.isEmpty()) return std::nullopt;
    return QStringLiteral("say %1").arg(said);
}

QString changeMap(const QString& map) {
    const QString name = map.trimmed();
    // Only letters, digits and _-/ : nothing that would start another console command.
    if (!core::ascii::plainName(ui::fileText(name), 64, "_-/"))
        throw core::Error("\"" + ui::fileText(name.left(64)) + "\" is not a map's name");
    // The trimmed name is used, so " q2dm1 " gives "gamemap q2dm1".
    return QStringLiteral("gamemap %1").arg(name);
}

} // namespace player_commands
