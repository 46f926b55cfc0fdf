#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

/** Edits the buddy list: one name a line, `*` for any characters ("[clan]*"). */
class BuddiesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BuddiesDialog)
  public:
    BuddiesDialog(const std::vector<std::string>& buddies, QWidget* owner);

    /** The lines as typed; the settings drop the empty ones and copies. */
    std::vector<std::string> buddies() const;

  private:
    QPlainTextEdit* buddy_list;
};
