#pragma once

#include "DirectoryPicker.h"

/** The Quake 2 picker: stays on top; without a Quake 2 folder the launcher cannot go on. */
class Tq2_browse_dir final : public DirectoryPicker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tq2_browse_dir)
  public:
    explicit Tq2_browse_dir(LauncherWindows& windows);

  protected:
    bool holdsMarker(const QString& folder) const override;
    QLineEdit* receivingBox() const override;
    void notFoundAction() override;
    void storeFailureAction() override;
};
