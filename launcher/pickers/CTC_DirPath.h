#pragma once

#include "DirectoryPicker.h"

/** The Catch the Chicken picker: a folder holding ctc.ini, for the CTC setup window. */
class TCTC_Browse_Dir final : public ModificationPicker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCTC_Browse_Dir)
  public:
    explicit TCTC_Browse_Dir(LauncherWindows& windows);

  protected:
    ui::Form& setupWindow() const override;
    QLineEdit* receivingBox() const override;
};
