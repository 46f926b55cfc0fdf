/*
 * Adapts Qt's input widgets to the rules these windows follow, and picks fonts by checking what is
 * really drawn. Most classes change one behaviour of their base: which keys a number box takes,
 * how a click steps a check box, whether a drop-down's text was chosen or typed, how long texts
 * are shortened. The option group does more, as it places its buttons itself without a layout and
 * must therefore do so again after each change of size, font, style or items. In it a button's id
 * in the QButtonGroup equals its position, and the index methods rely on that.
 */
#include "controls.h"

#include <algorithm>

#include "artwork.h"
#include "core/setups/deathmatch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace ui {

// Paints the letter in black on white and looks for a dark enough pixel. It finds fonts that are
// installed but leave the letter blank.
bool drawsInk(const QFont& font, QChar letter) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Three line heights each way leave room for a glyph that reaches outside its font's usual
    // box.
    const int side = QFontMetrics(font).height() * 3;
    QImage image(side, side, QImage::Format_RGB32);
    // Qt wants dots per metre and an inch is 0.0254 m: 96 dpi becomes 3780.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter); // the font at the size the screen gives it
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString(letter));
    }
    // White is 255 and black 0; the limit of 160 keeps faint smoothing at the edges from counting
    // as ink.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

QFont drawingFont(const QStringList& families, int pointSize, const QString& letters) {
    for (const QString& family : families) {
        QFont font(family, pointSize);
        // Qt silently substitutes another font for a family it lacks, so the name of the font
        // really used is compared with the one asked for.
        if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0) continue; // missing
        if (std::all_of(letters.begin(), letters.end(),
                        [&font](QChar letter) { return drawsInk(font, letter); }))
            return font;
    }
    // No family passed: the application's font is used at this size, without testing the letters.
    // With an empty letters string the first installed family wins.
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    return font;
}

QFont fixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // The hints above are only wishes; QFontInfo tells whether the font that Qt really chose has a
    // fixed pitch.
    if (QFontInfo(font).fixedPitch()) return font;
    for (const char* family :
         {"Consolas", "Courier New", "Lucida Console", "DejaVu Sans Mono", "Liberation Mono"}) {
        QFont candidate(QString::fromLatin1(family), font.pointSize());
        if (QFontInfo(candidate).fixedPitch()) return candidate;
    }
    // Nothing fixed was found, so the system's choice is returned even though its letters may
    // differ in width.
    return font;
}

QLabel* labelFor(QLabel* label, QWidget* control) {
    // The buddy is what gets the focus when the label's shortcut key is pressed. The label is
    // returned so that the call can stand inside another one.
    label->setBuddy(control);
    return label;
}

QLabel* makeBold(QLabel* label, int pointSize) {
    QFont font = label->font();
    font.setBold(true);
    if (pointSize > 0) font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

// ---- NumberBox ----

NumberBox::NumberBox(std::int64_t initial, QWidget* parent) : QAbstractSpinBox(parent) {
    setText(QString::number(initial));
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setAccelerated(false);
}

std::int32_t NumberBox::value() const {
    return core::numberBoxValue(lineEdit()->text().toStdString());
}

void NumberBox::setText(const QString& text) {
    lineEdit()->setText(text);
}

void NumberBox::stepBy(int steps) {
    // Added in 64 bits, because one step up from 2147483647 would overflow a 32-bit sum. The
    // result goes in as text and is read back by value() like typed text.
    setText(QString::number(static_cast<std::int64_t>(value()) + steps));
}

void NumberBox::wheelEvent(QWheelEvent* event) {
    event->ignore(); // the page under the mouse scrolls; the number stays
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore(); // only the arrows and Up and Down change the number
        return;
    }
    // Only printable keys are filtered. Backspace, the arrows, and shortcuts with Ctrl or Alt go
    // on to the base class.
    const QString typed = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // The locale's decimal sign is let through beside the signs and ASCII digits, so "," works
    // where it is the decimal sign. Digits of other scripts are refused.
    const QString decimal = QLocale().decimalPoint();
    const QChar first = typed.isEmpty() ? QChar() : typed.at(0);
    const bool asciiDigit = first >= QLatin1Char('0') && first <= QLatin1Char('9');
    const bool allowed =
        typed.size() == 1 && (asciiDigit || typed == "+" || typed == "-" || typed == decimal);
    // Enter is accepted here although it does nothing, so it does not travel on to the parent,
    // where it could press a dialog's default button.
    if (enter || (printable && !allowed)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

// ---- CheckBox ----

CheckBox::CheckBox(const QString& caption, bool checked, QWidget* parent)
    : QCheckBox(caption, parent) {
    setChecked(checked);
}

void CheckBox::nextCheckState() {
    // Qt calls this on a click. The base class would step a tristate box through the grayed state
    // as well; here a click gives only on or off, and grayed is set from code.
    setCheckState(isOn() ? Qt::Unchecked : Qt::Checked);
}

// ---- RadioGroup ----

namespace {
constexpr int kItemIndent = 8; // from the frame to an option button, as before
} // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    buttons_->setExclusive(true);
    placeFrame();
    for (const QString& item : items)
        addItem(item);
}

// The frame line runs through the middle of the caption, whatever the font.
void RadioGroup::placeFrame() {
    // The border begins below the margin, so a margin of half the caption's height puts the line
    // through its middle: a height of 16 gives 8px. Style sheets write the namespace's "::" as
    // "--", so renaming the class or namespace means changing the selectors too.
    const int line = fontMetrics().height() / 2;
    setStyleSheet(
        QStringLiteral(
            "ui--RadioGroup { border: 1px solid palette(mid); border-radius: 2px; margin-top: "
            "%1px; }"
            "ui--RadioGroup::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: 8px; padding: 0 2px; }")
            .arg(line));
}

int RadioGroup::frameWidth() const {
    // Must match the border width in placeFrame(), as the room for the buttons is worked out from
    // it.
    return 1; // the style sheet's border
}

QRect RadioGroup::itemArea() const {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect caption =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    // The buttons start below the caption, and at least one line of text down even if the style
    // reports a smaller label. The sizes are held at 0 or more for a group squeezed very small.
    const int top = std::max(caption.bottom() + 1, fontMetrics().height());
    return QRect(kItemIndent, top, std::max(0, width() - 2 * kItemIndent),
                 std::max(0, height() - top - frameWidth() - 1));
}

// Each button gets an equal share of the room below the caption; one higher than its share is
// made as high as the share, its indicator and text centred in it.
void RadioGroup::placeItems() {
    const QList<QAbstractButton*> items = buttons_->buttons();
    // Also keeps the division below from dividing by zero.
    if (items.isEmpty()) return;
    const QRect area = itemArea();
    // With 82 units for four buttons the share is 20; a button 17 high is put 1 below the top of
    // its share, and the 2 units left over stay empty at the bottom.
    const int share = area.height() / static_cast<int>(items.size());
    for (int i = 0; i < items.size(); ++i) {
        QAbstractButton* item = button(i);
        const int height = std::min(share, item->sizeHint().height());
        item->setGeometry(area.left(), area.top() + i * share + (share - height) / 2, area.width(),
                          height);
    }
}

QSize RadioGroup::sizeHint() const {
    int width = 0, height = 0;
    for (QAbstractButton* item : buttons_->buttons()) {
        width = std::max(width, item->sizeHint().width());
        height += item->sizeHint().height();
    }
    const int top = std::max(fontMetrics().height(), 1);
    const int caption = fontMetrics().horizontalAdvance(title()) + 2 * kItemIndent;
    return {std::max(width + 2 * kItemIndent, caption), top + height + frameWidth() + 1};
}

QSize RadioGroup::minimumSizeHint() const {
    // The smallest size equals the preferred one, so a layout does not squeeze the buttons below
    // their full height.
    return sizeHint();
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeItems();
}

void RadioGroup::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    // Not done for StyleChange: placeFrame() sets a style sheet, which itself brings a
    // StyleChange, and the two would call each other again and again.
    if (event->type() == QEvent::FontChange) placeFrame();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        placeItems();
    }
}

int RadioGroup::count() const {
    return static_cast<int>(buttons_->buttons().size());
}

QString RadioGroup::itemText(int index) const {
    // The index must be that of an existing option, as there is no null test.
    return button(index)->text();
}

QAbstractButton* RadioGroup::button(int index) const {
    return buttons_->button(index);
}

void RadioGroup::addItem(const QString& text) {
    auto* option = new QRadioButton(text, this);
    // count() is read before the button is added, so the new id is the next position: 0 for the
    // first, 1 for the second.
    buttons_->addButton(option, count());
    // A child added to a parent that is already visible stays hidden until it is shown.
    option->show();
    setFocusProxy(button(0));
    updateGeometry();
    placeItems();
}

void RadioGroup::clearItems() {
    // The proxy is one of the buttons about to be deleted, so it is dropped first. The loop runs
    // over a copy of the list, so removing from the group is harmless, and ids start at 0 again
    // afterwards.
    setFocusProxy(nullptr);
    for (QAbstractButton* option : buttons_->buttons()) {
        buttons_->removeButton(option);
        delete option;
    }
    updateGeometry();
}

int RadioGroup::itemIndex() const {
    // -1 when no option is checked.
    return buttons_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    // An index without a button, such as -1, goes on to clear the choice.
    if (QAbstractButton* option = button(index)) {
        option->setChecked(true);
        return;
    }
    // "Nothing selected": an exclusive group unchecks its button only while it is not.
    buttons_->setExclusive(false);
    for (QAbstractButton* option : buttons_->buttons())
        option->setChecked(false);
    buttons_->setExclusive(true);
}

// ---- DropDown ----

DropDown::DropDown(const QStringList& items, const QString& shownText, QWidget* parent)
    : QComboBox(parent) {
    // Comes first, because lineEdit() is null until the box is editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(items);
    // Adding items to an empty box selects the first one, so that is undone here. Clearing the
    // index also empties the text, which is why the shown text is set after it.
    setCurrentIndex(-1);
    setEditText(shownText);
    // selected_ remembers how the text came about: activated means an item was chosen, textEdited
    // means the user typed. Typing an item's exact text still leaves -1.
    connect(this, &QComboBox::activated, this, [this](int index) { selected_ = index; });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { selected_ = -1; });
}

void DropDown::pick(int index) {
    setCurrentIndex(index);
    // setCurrentIndex() does not emit activated, so it is emitted here: selected_ is updated and
    // listeners react as they would to a choice by the user.
    emit activated(index);
}

// ---- ElidingComboBox ----

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(this, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setToolTip(text); });
}

QRect ElidingComboBox::textRect() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   this);
}

QString ElidingComboBox::shownText() const {
    const QString text = currentIndex() < 0 ? placeholderText() : currentText();
    // An icon takes its own width plus 4 from the room for the text. A very narrow box could make
    // the result negative, so it is held at 0.
    const int room =
        textRect().width() - (itemIcon(currentIndex()).isNull() ? 0 : iconSize().width() + 4);
    return fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(room, 0));
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the label is drawn with the shortened text; the box's real current text stays whole for
    // its readers and the tooltip.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// The list is as wide as its longest item, up to the screen's width.
void ElidingComboBox::showPopup() {
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)) + 48);
    // The width must be set before the base class opens the list, which takes its size then.
    if (const QScreen* shown = screen())
        widest = std::min(widest, shown->availableGeometry().width());
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

// ---- Memo ----

Memo::Memo(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setText(text);
}

QString Memo::text() const {
    // Block by block: toPlainText() would turn no-break spaces into spaces.
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines << block.text().replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    // The breaks go between blocks only, so "a" and a trailing break make two blocks, the second
    // empty, and come back as "a" with its break. An empty memo gives an empty string.
    return lines.join(QStringLiteral("\r\n"));
}

void Memo::setText(const QString& text) {
    setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void Memo::appendLine(const QString& line) {
    // The line is joined straight to the text so far, so it begins a new line only if that text
    // ends with a break, as it does after an earlier call. The whole text is set anew, which also
    // clears the undo history.
    setText(text() + line + QStringLiteral("\r\n"));
}

// ---- FolderLabel ----

FolderLabel::FolderLabel(QWidget* parent) : QLabel(parent) {
    // The width hint is ignored because the label's text is cut to its width: otherwise a long
    // path would keep the window from shrinking.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FolderLabel::setFolder(const QString& folder) {
    folder_ = folder;
    setToolTip(folder);
    elide();
}

void FolderLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void FolderLabel::elide() {
    // Always cut from the full path in folder_, so the text grows back when the label widens.
    // text() may hold only the shortened form.
    setText(fontMetrics().elidedText(folder_, Qt::ElideMiddle, width()));
}

// ---- FolderButton ----

FolderButton::FolderButton(const QString& what, QWidget* parent) : QToolButton(parent) {
    // The button shows only an icon, so this name is what a screen reader has to say.
    setAccessibleName(what);
    setToolTip(what);
    setIcon(artwork::folderGlyph());
    setFocusPolicy(Qt::NoFocus);
    const int side = QLineEdit().sizeHint().height(); // as tall as the box beside it
    setFixedSize(side + 2, side);
}

// ---- TrackBar ----

TrackBar::TrackBar(int minimum, int maximum, int position, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    // The range goes first, as QSlider fits a value into its current range, 0 to 99 at the start:
    // a position of 200 set earlier would become 99.
    setRange(minimum, maximum);
    setValue(position);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    // Page Up, Page Down and a click beside the handle then move by one tick, like the arrow keys.
    setPageStep(1);
}

} // namespace ui
