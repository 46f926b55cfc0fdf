#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

/**
 * Edits where the Servers window looks for servers on the Internet: the master servers
 * (host:port) and the server lists (http://..., +http://... for 6-byte records), one to a row.
 * Only an entry that reads as a master or a list is added, and each once.
 */
class MastersDialog final : public QDialog {
    Q_OBJECT
  public:
    MastersDialog(const std::vector<std::string>& entries, int queriesInFlight, QWidget* owner);

    std::vector<std::string> entries() const;
    /** How many status requests a refresh keeps in flight. */
    int queriesInFlight() const;

    void add_masterClick();
    void remove_masterClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListWidget* master_list;
    QLineEdit* master_entry;
    QPushButton* add_master;
    QPushButton* remove_master;
    QLabel* master_problem;
    QSpinBox* queries_in_flight;
};
