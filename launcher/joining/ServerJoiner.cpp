/*
 * Starts the game to join a server or to play a demo from the Quake 2 folder in the settings. Both
 * paths settle the folder first and then the engine, replacing a dedicated server with one of the
 * folder's game engines where there is one. The password questions stand apart: the caller asks
 * them and passes the answers to join. What makes a start impossible is thrown as core::Error,
 * while a player who declines is answered with an ordinary return value.
 */
#include "joining/ServerJoiner.h"

#include "LauncherSettings.h"
#include "SecretFiles.h"

#include "core/errors.h"
#include "core/files/file.h"
#include "core/launch/run_plan.h"
#include "core/quake2/installation.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/text.h"

namespace servers = core::servers;

namespace {
// The server as a player knows it: its name, with its address.
QString serverNamed(const servers::ServerAddress& address, const servers::Status& status) {
    const QString name = ui::fromPlainText(servers::plainText(status.rule("hostname")));
    const QString where = QString::fromLatin1(address.text());
    // A server that gives no usable name is shown by its address alone; otherwise the address
    // follows the name in brackets.
    return name.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(name, where);
}
} // namespace

std::optional<std::string> ServerJoiner::askPassword(const servers::ServerAddress& address,
                                                     const std::optional<servers::Status>& status) {
    // A server whose status is unknown is treated as needing no password. The empty string means
    // "go on", so callers must tell it from nullopt, which means the player cancelled.
    if (!status || !servers::needsPassword(*status)) return std::string();
    const auto typed = ui::Application::instance().askText(
        QStringLiteral("%1 needs a password:").arg(serverNamed(address, *status)), {}, true);
    if (!typed) return std::nullopt;
    return ui::fileText(*typed);
}

std::optional<std::string> ServerJoiner::askSpectatorPassword(const servers::ServerAddress& address,
                                                              const servers::Status& status) {
    if (!servers::needsSpectatorPassword(status)) return std::string();
    const auto typed = ui::Application::instance().askText(
        QStringLiteral("%1 needs a spectator password:").arg(serverNamed(address, status)), {},
        true);
    if (!typed) return std::nullopt;
    return ui::fileText(*typed);
}

QString ServerJoiner::quake2Folder(const std::optional<servers::Status>& status) {
    // This check is what allows join() to dereference serverGame(*status) without testing it. It
    // comes before the folder is looked up, so a bad game name is reported first.
    if (status && !servers::serverGame(*status))
        throw core::Error("This server's game folder has a name no game folder can have");
    QString folder;
    settings_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, folder);
    if (folder.isEmpty()) throw core::Error("Choose the Quake 2 folder in the main window first");
    return folder;
}

void ServerJoiner::checkCanJoin(const std::optional<servers::Status>& status) {
    // Only the throwing matters, so the folder is dropped. join() runs the same check again, but
    // this lets a caller fail before the player is asked for a password. The engine is not
    // examined here.
    quake2Folder(status);
}

QString ServerJoiner::join(const servers::ServerAddress& address,
                           const std::optional<servers::Status>& status,
                           const std::string& password,
                           const std::optional<std::string>& spectatorPassword) {
    const QString folder = quake2Folder(status);
    // With no status the game is unknown and baseq2 is assumed.
    const std::string game = status ? *servers::serverGame(*status) : std::string("baseq2");
    QString note;
    const core::engines::Engine engine = joiningEngine(folder, note);
    // An engine still dedicated here means the folder has no game engine. The question is skipped
    // then, because joinPlan refuses such an engine and the player's answer would be of no use.
    if (!engine.dedicated && !core::quake2::hasGame({ui::pathText(folder), engine, game}) &&
        !ui::Application::instance().askYesNo(
            QStringLiteral("This server plays %1, which is not installed. Join anyway? The game "
                           "downloads what the server offers.")
                .arg(QString::fromLatin1(game))))
        return QStringLiteral("Not joined: %1 is not installed.").arg(QString::fromLatin1(game));
    const auto plan = servers::joinPlan(ui::pathText(folder), engine, game, address, password,
                                        spectatorPassword, settings_.playerProfile());
    // The server joins the recent ones only when launch reports success.
    if (settings_.secretFiles().launch(plan)) settings_.addRecent(address);
    return note;
}

QString ServerJoiner::playDemo(const std::string& path, const core::quake2::demos::Demo& demo,
                               std::string* copiedTo) {
    // A demo has no server status, so only the folder itself can be missing here.
    const QString folder = quake2Folder(std::nullopt);
    QString note;
    const core::engines::Engine engine = joiningEngine(folder, note);
    // No joinPlan follows on this path to refuse a dedicated server, so it is refused here.
    if (engine.dedicated)
        throw core::Error("The engine chosen in the Quake 2 picker, " + engine.label +
                          ", is a dedicated server and cannot play a demo: choose a game engine "
                          "for the Quake 2 folder in the Quake 2 picker");
    const auto play = core::quake2::demos::demoPlay(ui::pathText(folder), engine, path, demo);
    if (!play.problem.empty()) throw core::Error(play.problem);
    // An empty copyFrom means the engine can play the demo from where it is.
    if (!play.copyFrom.empty()) {
        const std::filesystem::path to = core::toPath(play.copyTo);
        std::error_code error;
        // A failure here is not reported by itself: copy_file sets the error anew, and without the
        // folder it fails and gives the reason.
        std::filesystem::create_directories(to.parent_path(), error);
        // Never over a file: the name was free a moment ago, and stays another's if taken since.
        if (!std::filesystem::copy_file(core::toPath(play.copyFrom), to,
                                        std::filesystem::copy_options::none, error))
            throw core::Error("The demo could not be copied into " +
                              core::pathText(to.parent_path()) + ", where " + engine.label +
                              " finds it: " + error.message());
        // Set only after the copy has succeeded, so the caller never gets the path of a file that
        // was not made.
        if (copiedTo) *copiedTo = play.copyTo;
    }
    core::run_plan::RunPlan plan;
    plan.start = play.start;
    settings_.secretFiles().launch(plan);
    return note;
}

core::engines::Engine ServerJoiner::joiningEngine(const QString& folder, QString& note) {
    const core::engines::Engine chosen = settings_.engineFor(folder);
    // The note stays as the caller passed it, empty in both callers, unless another engine steps
    // in below.
    if (!chosen.dedicated) return chosen;
    // A dedicated server cannot join: the folder's first game engine does, as the Server
    // window's Join does.
    const auto client =
        core::engines::clientEngine(core::engines::enginesFor(ui::pathText(folder)));
    // The result can therefore still be a dedicated server, and callers have to test for it.
    if (!client) return chosen; // joinPlan says why it cannot
    note = QStringLiteral("Joined with %1, since %2, chosen in the Quake 2 picker, is a "
                          "dedicated server.")
               .arg(inSentence(client->label), inSentence(chosen.label));
    return *client;
}

QString ServerJoiner::inSentence(const std::string& label) {
    // "The folder's own program: C:\Games\quake2.exe" reads in a sentence as "the folder's own
    // program (C:\Games\quake2.exe)".
    QString text = ui::fromPathText(label);
    // Only a colon followed by a space splits the label, so the one in "C:\Games" does not. A
    // label without such a colon, or starting with one, is left whole.
    if (const qsizetype colon = text.indexOf(QStringLiteral(": ")); colon > 0)
        text = text.left(colon) + QStringLiteral(" (") + text.mid(colon + 2) + QLatin1Char(')');
    // Only a leading article is lowered; a label that starts with an engine's name keeps its
    // capital.
    if (text.startsWith(QStringLiteral("The "))) text[0] = QLatin1Char('t');
    return text;
}
