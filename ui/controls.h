#pragma once

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>

#include <cstdint>

class QButtonGroup;
class QVBoxLayout;

namespace ui {

/** Gives a control its documented name, which tests find it by. */
template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

/** Makes a label bold, and of `pointSize` points when one is given. */
QLabel* makeBold(QLabel* label, int pointSize = 0);

/**
 * An integer box with up and down arrows and no range. Its value is its text read as a signed
 * 32-bit number (0 for any other text); typing takes the ASCII digits, signs and the decimal
 * separator only; the arrows and the Up and Down keys step by 1 without limit, while Page Up,
 * Page Down and the mouse wheel leave it alone; the text is never corrected.
 */
class NumberBox final : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit NumberBox(std::int64_t initial = 0, QWidget* parent = nullptr);
    std::int32_t value() const;
    void setText(const QString& text);
    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

/**
 * A check box; with three states the user's click goes unchecked to checked, checked to
 * unchecked and grayed to checked, so only code can gray it. Only checked counts as on.
 */
class CheckBox final : public QCheckBox {
    Q_OBJECT
  public:
    CheckBox(const QString& caption, bool checked, QWidget* parent = nullptr);
    bool isOn() const { return checkState() == Qt::Checked; }

  protected:
    void nextCheckState() override;
};

/**
 * A framed column of option buttons whose selection may be "none" (index -1). Its caption sits
 * on the frame line, as on Windows; the buttons share the room below the caption equally, laid
 * out from the style's own metrics (the caption's height, the frame's width, an option
 * button's height), so that each stands inside the frame in every style and at every scale,
 * also when the group is given a fixed height of 30 pixels an item.
 */
class RadioGroup final : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int count() const;
    QString itemText(int index) const;
    void addItem(const QString& text);
    /** Removes every item, which clears the selection too. */
    void clearItems();
    int itemIndex() const;
    /** Selects an item; an index of no item (-1) selects none. */
    void setItemIndex(int index);
    /** The option button of an item, as the user clicks it. */
    QAbstractButton* button(int index) const;
    /** Where the buttons may stand: below the caption, inside the frame. */
    QRect itemArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void placeFrame();
    void placeItems();
    int frameWidth() const;

    QButtonGroup* buttons_;
};

/**
 * An editable drop-down list whose value is the position of the item the user picked, kept
 * apart from the text it shows; typing into it clears the pick.
 */
class DropDown final : public QComboBox {
    Q_OBJECT
  public:
    DropDown(const QStringList& items, const QString& shownText, QWidget* parent = nullptr);
    int selectedIndex() const { return selected_; }
    /** Picks an item as the user does from the list. */
    void pick(int index);

  private:
    int selected_ = -1;
};

/**
 * A drop-down whose text, when it is wider than the box, is shortened in the middle with "…"
 * (a path's start and its end both tell), and shown whole in its tip and in its list.
 */
class ElidingComboBox final : public QComboBox {
    Q_OBJECT
  public:
    explicit ElidingComboBox(QWidget* parent = nullptr);
    /** The text the box shows now: its current text, or its placeholder, shortened to fit. */
    QString shownText() const;
    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect textRect() const;
};

/** A multi-line text box whose text uses CR LF line breaks, loaded and saved byte for byte. */
class Memo final : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit Memo(const QString& text, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    /** Adds the line and a CR LF at the end of the text. */
    void appendLine(const QString& line);
};

/** A label showing a folder path, shortened with an ellipsis to fit its width. */
class FolderLabel final : public QLabel {
    Q_OBJECT
  public:
    explicit FolderLabel(QWidget* parent = nullptr);
    void setFolder(const QString& folder);
    QString folder() const { return folder_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString folder_;
};

/**
 * The small folder-picture button beside a directory box; it takes no keyboard focus. Having
 * no text, it carries what it does as its accessible name and its tooltip.
 */
class FolderButton final : public QToolButton {
    Q_OBJECT
  public:
    FolderButton(const QString& what, QWidget* parent);
};

/** Ties a label to the control it names, so a screen reader announces the control by it. */
QLabel* labelFor(QLabel* label, QWidget* control);

/**
 * The first of `families` that this computer has and that draws each of `letters` at
 * `pointSize` on the screen, else the application's font at that size. Some renderers draw a
 * thin stem as nothing at small sizes (Wine's, Liberation Sans' capital I at 8 point, 96 DPI).
 */
QFont drawingFont(const QStringList& families, int pointSize, const QString& letters);
/** Whether `letter` in `font` leaves ink where the primary screen would show it. */
bool drawsInk(const QFont& font, QChar letter);

/**
 * The system's fixed-pitch font for consoles and file text; where the font the system names
 * is not fixed-pitch where it is drawn (a Windows font missing under Wine gives a serif one),
 * the first of the common fixed-pitch families that is.
 */
QFont fixedFont();

/** A horizontal slider with a tick below each position. */
class TrackBar final : public QSlider {
    Q_OBJECT
  public:
    TrackBar(int minimum, int maximum, int position, QWidget* parent = nullptr);
};

} // namespace ui
