#pragma once

#include "DirectoryPicker.h"

#include <optional>
#include <vector>

/**
 * The Quake 2 picker: stays on top; takes a folder holding the game's program or its data,
 * with the engine that is to run it; without a Quake 2 folder the launcher cannot go on. Its
 * first showing starts a search for installations in the background, whose findings it offers;
 * when nothing is stored and exactly one is found, the list moves there (Accept stays the
 * user's).
 */
class Tq2_browse_dir final : public DirectoryPicker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tq2_browse_dir)
  public:
    explicit Tq2_browse_dir(LauncherWindows& windows);

    /** Whether the search for installations has ended and its findings are offered. */
    bool searchEnded() const { return searchEnded_; }

    /** Lists the engines that can run `folder`, the stored one chosen when it is the held one. */
    void listEngines(const QString& folder);

  protected:
    bool holdsMarker(const QString& folder) const override;
    bool refused(const QString& folder) override;
    bool stored() override;
    QLineEdit* receivingBox() const override;
    void notFoundAction() override;
    void storeFailureAction() override;
    void lookForFolders() override;
    void accepted() override;

  private:
    void searchEnd(const std::optional<std::vector<core::installations::Found>>& found);

    bool searchStarted_ = false;
    bool searchEnded_ = false;
    QLabel* Label_engine;
    QComboBox* engine;
};
