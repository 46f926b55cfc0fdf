#pragma once

#include "launcher/launcher_test.h"

#include "browser/ServerListModel.h"
#include "browser/ServersWindow.h"

#include "core/servers/stored_lists.h"
#include "core/settings/settings_store.h"

#include <QTest>
#include <QTreeView>

namespace testing_support {

/** Why the server's row has its map marked; empty: not marked; "not listed": no row. */
inline QString mapMark(const ServersWindow& window, const core::servers::ServerAddress& server) {
    const auto row = window.model().find(server);
    return row ? window.model().index(*row, ServerListModel::Map).data(Qt::ToolTipRole).toString()
               : QStringLiteral("not listed");
}

/** The Servers window opened from the main window over a fake Quake 2 folder. */
class ServersWindows : public LauncherTest {
  protected:
    ServersWindows() {
        q2_ = makeQuake2Folder();
        storeDirectory(core::store::kQuake2Key, q2_);
    }
    /** Sets the masters asked, then opens the Servers window from the main window's menu. */
    ServersWindow& open(const std::vector<std::string>& masters) {
        EXPECT_TRUE(core::servers::stored::saveListSources(*core::launcherRegistry(), masters));
        windows().start();
        trigger(mainWindow(), "Servers1");
        ServersWindow& shown = windows().serversWindow();
        EXPECT_TRUE(shown.isVisible());
        return shown;
    }
    static bool waitForCell(ServersWindow& window, const core::servers::ServerAddress& server,
                            ServerListModel::Column column, const QString& text, int ms = 5000) {
        return QTest::qWaitFor([&] { return window.model().cell(server, column) == text; }, ms);
    }
    static void choose(ServersWindow& window, const core::servers::ServerAddress& server) {
        auto* list = child<QTreeView>(window, "server_list");
        const auto* model = list->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, ServerListModel::Address).data().toString().toStdString() ==
                server.text()) {
                list->setCurrentIndex(model->index(row, ServerListModel::Name));
                return;
            }
        ADD_FAILURE() << "not listed: " << server.text();
    }
    static int shownRows(ServersWindow& window) {
        return child<QTreeView>(window, "server_list")->model()->rowCount();
    }

    fs::path q2_;
};

} // namespace testing_support
