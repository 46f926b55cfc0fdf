#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/quake2/demos.h"
#endif

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class LauncherSettings;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class DemoFilter;

/**
 * The Demos window: every recorded game of the installation's game folders and the engine's
 * home, with its game, map, players and length, read off the window thread a few at a time
 * and shown as they come; played with the engine that joins, its folder opened, or deleted.
 */
class DemosWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit DemosWindow(LauncherSettings& settings, QWidget* parent = nullptr);
    ~DemosWindow() override;

    /** Shows the window, reading the demos again. */
    void showDemos();
    /** Plays a demo file given from outside (the file manager, a second Tarnwick). */
    void playFile(const QString& path);

    enum Column { Name, Game, Map, Players, Length, Recorded, Size, Columns };

  signals:
    /** The demos were listed and every one read (tests wait for it). */
    void allRead();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void buildLayout();
    void readDemos();
    void listed(std::vector<core::quake2::demos::DemoFile> files);
    void readNext();
    void showRead(std::size_t first, const std::vector<core::quake2::demos::Demo>& demos);
    void updateState();
    /** The chosen demo's file, or nullptr. */
    const core::quake2::demos::DemoFile* chosenFile() const;
    void play(const std::string& path, const core::quake2::demos::Demo& demo);
    void play_demoClick();
    void open_demo_folderClick();
    void delete_demoClick();
    void saveView();

    LauncherSettings& settings_;
    QLineEdit* demo_filter;
    QTreeView* demo_list;
    QLabel* demo_state;
    QPushButton* play_demo;
    QPushButton* open_demo_folder;
    QPushButton* delete_demo;
    QPushButton* close_demos;
    QStandardItemModel* model_;
    DemoFilter* filter_;
    std::vector<core::quake2::demos::DemoFile> files_; ///< a row each, in the model's order
    std::vector<core::quake2::demos::Demo> demos_;     ///< what each holds, once read
    std::size_t read_ = 0;                             ///< rows read so far
    unsigned listing_ = 0;                             ///< the listing the reads are for
    bool reading_ = false;
    bool viewShown_ = false;
};
