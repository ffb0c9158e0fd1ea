/*
 * Builds the range dialog: one radio button for each entry of kPresets, kept in buttons_ at the
 * preset's enum value, and two UTC date-time edits. The edits are enabled only while Custom is
 * checked. The constructor restores the previous choice. choice reads back the checked preset and
 * both times, even for other presets, so a custom From/To comes back the next time the dialog is
 * shown. runArchiveRangeDialog shows the dialog modally and returns the choice only on OK.
 */
#include "ui/archive_range_dialog.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/control_names.h"

namespace orvek::ui {

namespace {
// Pairs a preset with its button's object name and label; the & marks the keyboard accelerator
// letter.
struct PresetText {
    RangePreset preset;
    const char* objectName;
    const char* text;
};
constexpr PresetText kPresets[] = {
    {RangePreset::LastPass, control::kRangeLastPass, "The last &pass (up to the last gap of more than %1 minutes)"},
    {RangePreset::Last24Hours, control::kRangeLast24Hours, "The last &24 hours"},
    {RangePreset::Last7Days, control::kRangeLast7Days, "The last &7 days"},
    {RangePreset::Last30Days, control::kRangeLast30Days, "The last &30 days"},
    {RangePreset::Everything, control::kRangeEverything, "&Everything"},
    {RangePreset::Custom, control::kRangeCustom, "&From - To (UTC, both included):"},
};

// The edit works in UTC, and value is converted so a local-time QDateTime shows as the same
// instant in UTC.
QDateTimeEdit* utcEdit(QWidget* parent, const QDateTime& value, const char* name) {
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    edit->setCalendarPopup(true);
    edit->setDateTime(value.toUTC());
    return edit;
}
}  // namespace

ArchiveRangeDialog::ArchiveRangeDialog(const QString& title, const ArchiveRangeChoice& last, QWidget* parent)
    : QDialog(parent) {
    setObjectName(control::kRangeDialog);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    for (const PresetText& p : kPresets) {
        QString text = QString::fromUtf8(p.text);
        // With kPassGapMs at 15 minutes, %1 becomes 15.
        if (p.preset == RangePreset::LastPass) text = text.arg(kPassGapMs / (60 * 1000));
        auto* b = new QRadioButton(text, this);
        b->setObjectName(QString::fromLatin1(p.objectName));
        group->addButton(b);
        // buttons_ has one place for each enum value, and kPresets fills every place.
        buttons_[static_cast<int>(p.preset)] = b;
        layout->addWidget(b);
    }
    // Without a custom choice yet: the last day, up to the next full minute.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // For example, at 10:20:37 the default To shows 10:21:00 and From shows the same time a day
    // earlier.
    const QDateTime to = last.to.isValid() ? last.to : now.addSecs(60 - now.time().second());
    const QDateTime from = last.from.isValid() ? last.from : to.addDays(-1);
    from_ = utcEdit(this, from, control::kRangeFrom);
    to_ = utcEdit(this, to, control::kRangeTo);
    auto* times = new QGridLayout;
    times->setContentsMargins(24, 0, 0, 0);
    times->addWidget(new QLabel(QStringLiteral("From"), this), 0, 0);
    times->addWidget(from_, 0, 1);
    times->addWidget(new QLabel(QStringLiteral("To"), this), 1, 0);
    times->addWidget(to_, 1, 1);
    layout->addLayout(times);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Every preset has a button, so whatever last.preset holds can be checked.
    buttons_[static_cast<int>(last.preset)]->setChecked(true);
    const auto enableTimes = [this] {
        const bool custom = buttons_[static_cast<int>(RangePreset::Custom)]->isChecked();
        from_->setEnabled(custom);
        to_->setEnabled(custom);
    };
    connect(group, &QButtonGroup::buttonToggled, this, enableTimes);
    // Called once so the edits start in the right enabled state before any toggle.
    enableTimes();
}

QRadioButton* ArchiveRangeDialog::presetButton(RangePreset preset) const { return buttons_[static_cast<int>(preset)]; }

ArchiveRangeChoice ArchiveRangeDialog::choice() const {
    ArchiveRangeChoice c;
    for (const PresetText& p : kPresets)
        if (buttons_[static_cast<int>(p.preset)]->isChecked()) c.preset = p.preset;
    c.from = from_->dateTime().toUTC();
    c.to = to_->dateTime().toUTC();
    return c;
}

std::optional<ArchiveRangeChoice> runArchiveRangeDialog(QWidget* parent, const QString& title,
                                                        const ArchiveRangeChoice& last) {
    ArchiveRangeDialog dialog(title, last, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

}  // namespace orvek::ui
