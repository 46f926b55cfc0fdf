#pragma once

#include "SetupForm.h"

class QHBoxLayout;
class QLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

/**
 * A setup window with tabbed pages and, in front of their lower left corner, Back, Next and
 * the run button. Every page keeps that corner free with pageFooter().
 */
class PagedSetupForm : public SetupForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagedSetupForm)
  public:
    void next_butClick();
    void back_butClick();
    QTabWidget* pages() const { return pages_; }

  protected:
    PagedSetupForm(LauncherSettings& settings, HostedServers& hostedServers,
                   std::string presetWindow, const char* pagesName, const QString& runCaption,
                   const char* runName, int clientHeight);
    /** Adds a page holding `layout`. */
    void addPage(QLayout* layout, const QString& caption, const char* name);
    /** The last row of a page: the corner the buttons cover, then room on the right. */
    static QHBoxLayout* pageFooter(QVBoxLayout* page);

    QPushButton* runButton() const { return run_; }

  private:
    QTabWidget* pages_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* run_;
};
