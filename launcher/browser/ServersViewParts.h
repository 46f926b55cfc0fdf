#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/servers_view.h"
#endif

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSplitter;
class QWidget;
class GameAndPingFilter;
class ServerListView;

/** The parts of the Servers window whose state is kept from one opening to the next. */
struct ServersViewParts {
    QWidget* window;
    QComboBox* source;
    QLineEdit* filter;
    QCheckBox* hideEmpty;
    QCheckBox* hideFull;
    QCheckBox* hidePassword;
    QCheckBox* onlyBuddies;
    GameAndPingFilter* limits;
    ServerListView* list;
    QSplitter* split;
};

/** The view as the parts show it now. */
core::servers::ServersView viewOf(const ServersViewParts& parts);
/** Places a window where a kept view had it, moved wholly inside the screen it falls on. */
void showKeptGeometry(QWidget& window, const core::servers::ServersView& view);
/**
 * Shows a saved view; what it does not hold stays as it is, and a geometry that falls on no
 * screen is not taken.
 */
void showView(const ServersViewParts& parts, const core::servers::ServersView& view);
