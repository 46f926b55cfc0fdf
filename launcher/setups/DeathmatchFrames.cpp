/*
 * Provides the group boxes that the setup forms share: deathmatch options, player setup and server
 * settings. Each constructor creates and lays out its controls with their starting values, and a
 * const method later reads them into a plain core struct for the form's run plan. The frames write
 * no files and keep no copy of the values, so the controls are the only state.
 */
#include "DeathmatchFrames.h"

#include "ui/controls.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

using ui::named;

DeathmatchOptionsFrame::DeathmatchOptionsFrame(const QString& caption, int maxClients,
                                               QWidget* parent)
    : QGroupBox(caption, parent),
      MAX_CLIENTS(named(new ui::NumberBox(maxClients, this), "MAX_CLIENTS")),
      TIME_LIMIT(named(new ui::NumberBox(0, this), "TIME_LIMIT")),
      FRAG_LIMIT(named(new ui::NumberBox(0, this), "FRAG_LIMIT")) {
    setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(12);
    // The position in flags_ ties a box to its entry in kDeathmatchFlags, and options() hands the
    // states on in the same order. Eight boxes fill a column before the next begins: flag 10 goes
    // to row 10 % 8 = 2, column 10 / 8 = 1.
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        const auto& flag = core::kDeathmatchFlags[i];
        flags_[i] =
            named(new ui::CheckBox(QString::fromLatin1(flag.caption), flag.initiallyChecked, this),
                  flag.name);
        grid->addWidget(flags_[i], static_cast<int>(i % 8), static_cast<int>(i / 8));
    }
    const std::pair<const char*, const char*> labels[] = {
        {"Label15", "Maximum Clients"}, {"Label14", "Time Limit"}, {"Label13", "Frag Limit"}};
    // Runs parallel to labels above; both have to keep the same order, or a caption would stand
    // beside the wrong box.
    ui::NumberBox* boxes[] = {MAX_CLIENTS, TIME_LIMIT, FRAG_LIMIT};
    // The three numbers take rows 1, 3 and 5, which spreads them over the height of the eight rows
    // of flags.
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(
            ui::labelFor(
                named(new QLabel(QString::fromLatin1(labels[row].second), this), labels[row].first),
                boxes[row]),
            row * 2 + 1, 2, Qt::AlignRight);
        boxes[row]->setFixedWidth(56);
        grid->addWidget(boxes[row], row * 2 + 1, 3);
    }
    // Spare width goes to the label column. As the labels are aligned right, they stay next to
    // their boxes when the frame grows.
    grid->setColumnStretch(2, 1);
}

core::DeathmatchOptions DeathmatchOptionsFrame::options() const {
    core::DeathmatchOptions options;
    for (std::size_t i = 0; i < flags_.size(); ++i)
        options.flags[i] = flags_[i]->isOn();
    options.maxClients = MAX_CLIENTS->value();
    options.timeLimit = TIME_LIMIT->value();
    options.fragLimit = FRAG_LIMIT->value();
    return options;
}

PlayerSetupFrame::PlayerSetupFrame(QWidget* parent)
    : QGroupBox(QStringLiteral("Player Setup"), parent),
      Name(named(new QLineEdit(QStringLiteral("Player"), this), "Name")),
      Hand(named(new ui::DropDown({QStringLiteral("Right"), QStringLiteral("Left"),
                                   QStringLiteral("Center"), QString()},
                                  QStringLiteral("Right"), this),
                 "Hand")),
      crosshair(named(new ui::DropDown({QStringLiteral("None"), QStringLiteral("Cross"),
                                        QStringLiteral("Dot"), QStringLiteral("Angle")},
                                       QStringLiteral("Cross"), this),
                      "crosshair")) {
    setObjectName(QStringLiteral("GroupBox3"));
    // Without this, QLineEdit would stop at its default of 32767 characters.
    Name->setMaxLength(std::numeric_limits<int>::max()); // the name has no limit
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(1);
    const std::pair<const char*, const char*> labels[] = {
        {"Label3", "Player Name"}, {"Label4", "Handeness"}, {"Label5", "Crosshair"}};
    QWidget* fields[] = {Name, Hand, crosshair};
    for (int i = 0; i < 3; ++i) {
        column->addWidget(ui::labelFor(
            named(new QLabel(QString::fromLatin1(labels[i].second), this), labels[i].first),
            fields[i]));
        column->addWidget(fields[i]);
    }
}

// The values are matched to the struct's fields by position. Hand and crosshair are passed as
// places in their lists, so reordering the entries in the constructor would change what a choice
// means.
core::PlayerSetup PlayerSetupFrame::player() const {
    return {ui::fileText(Name->text()), Hand->selectedIndex(), crosshair->selectedIndex()};
}

ServerFrame::ServerFrame(QWidget* parent)
    : QGroupBox(QStringLiteral("Server"), parent),
      port(named(new ui::NumberBox(core::servers::kDefaultServerPort, this), "port")),
      hostname(named(new QLineEdit(this), "hostname")),
      server_password(named(new QLineEdit(this), "server_password")),
      announce(
          named(new ui::CheckBox(QStringLiteral("Announce to the master servers"), false, this),
                "announce")) {
    setObjectName(QStringLiteral("server_group"));
    // Only the display is masked; text() still returns the real password, which hosting() relies
    // on.
    server_password->setEchoMode(QLineEdit::Password);
    for (QLineEdit* line : {hostname, server_password})
        line->setMaxLength(static_cast<int>(core::servers::kMostSettingLength));
    // Measured with six digits, one more than the highest port 65535 has, so a full port number
    // fits in any font.
    port->setMinimumWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("655350")) + 24);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const std::pair<const char*, QWidget*> fields[] = {
        {"Port", port}, {"Name", hostname}, {"Password", server_password}};
    // Each field takes two columns, the label at 2 * i and the control at 2 * i + 1, so the
    // password, i = 2, lies in columns 4 and 5.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(
            ui::labelFor(new QLabel(QString::fromLatin1(fields[i].first), this), fields[i].second),
            0, 2 * i);
        grid->addWidget(fields[i].second, 0, 2 * i + 1);
    }
    // Columns 3 and 5 hold the name and the password, which share the spare width 3 to 2; the port
    // gets none.
    grid->setColumnStretch(3, 3);
    grid->setColumnStretch(5, 2);
    grid->addWidget(announce, 1, 0, 1, 6);
    // Sent at each change of the text, not only when it becomes empty or set: typing two
    // characters sends true twice, so a receiver must accept repeats.
    connect(server_password, &QLineEdit::textChanged, this,
            [this](const QString& text) { emit passwordSet(!text.isEmpty()); });
}

core::servers::Hosting ServerFrame::hosting() const {
    core::servers::Hosting hosting;
    // Reads the typed text and not the box's number, so readPort judges what was entered, apart
    // from spaces at the ends. Its exception leaves hosting() with no result.
    hosting.port = core::servers::readPort(port->text().trimmed().toStdString());
    hosting.hostname = ui::fileText(hostname->text());
    hosting.password = ui::fileText(server_password->text());
    hosting.announce = announce->isOn();
    return hosting;
}
