#pragma once

#include "core/quake2/maps.h"

#include <QObject>

class QAction;
class QCompleter;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;
namespace ui {
class Memo;
}

/**
 * The map cycle page's controls: the cycle, the starting map and the two cycle buttons. Told
 * which maps the installation has, it completes the starting map from them, puts a warning
 * sign beside a starting map it lacks and lists under the cycle the names it lacks.
 */
class MapCyclePage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapCyclePage)
  public:
    struct Names {
        const char* cycleLabel;
        const char* startLabel;
        const QString initialCycle;
        bool scrollBars;
    };
    MapCyclePage(const Names& names, QVBoxLayout* page, QWidget* parent);
    // The controls belong to `parent`; this object holds them and the page's handlers.

    ui::Memo* maps() const { return maps_; }
    QLineEdit* startMap() const { return start_map; }

    /** The installation's maps, read when the window is shown. */
    void setKnownMaps(core::maps::InstallationMaps known);

    void clearClick();
    void Button1Click();

  private:
    void showStartMapWarning();
    void showMissingMaps();

    core::maps::InstallationMaps known_;
    ui::Memo* maps_;
    QLineEdit* start_map;
    QAction* start_map_warning;
    QLabel* missing_maps;
    QCompleter* completer_;
};
