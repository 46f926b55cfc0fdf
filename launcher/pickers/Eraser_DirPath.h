#pragma once

#include "DirectoryPicker.h"

/** The Eraser picker: a folder holding bots.cfg, for the Eraser setup; not on top. */
class Teraser_browse_dir final : public ModificationPicker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Teraser_browse_dir)
  public:
    explicit Teraser_browse_dir(LauncherWindows& windows);

  protected:
    ui::Form& setupWindow() const override;
    QLineEdit* receivingBox() const override;
};
