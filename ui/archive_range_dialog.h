// The dialog of "Open from Archive…" and "Export Range to CSV…": a time
// range of the archive as a preset (the last pass, the last 24 hours, 7 or
// 30 days, everything) or From/To times in UTC.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <optional>

class QDateTimeEdit;
class QRadioButton;

namespace orvek::ui {

enum class RangePreset { LastPass, Last24Hours, Last7Days, Last30Days, Everything, Custom };

struct ArchiveRangeChoice {
    RangePreset preset = RangePreset::LastPass;
    QDateTime from, to;  // UTC, to the second, both inclusive; for Custom only
};

// A pass ends where no frame came for longer than this.
inline constexpr qint64 kPassGapMs = 15 * 60 * 1000;

class ArchiveRangeDialog : public QDialog {
    Q_OBJECT
public:
    // Offers last (the From/To of the last custom choice kept in it).
    ArchiveRangeDialog(const QString& title, const ArchiveRangeChoice& last, QWidget* parent = nullptr);

    ArchiveRangeChoice choice() const;
    QRadioButton* presetButton(RangePreset preset) const;
    QDateTimeEdit* fromEdit() const { return from_; }
    QDateTimeEdit* toEdit() const { return to_; }

private:
    QRadioButton* buttons_[6] = {};
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
};

// Shows the dialog modally; nullopt when cancelled.
std::optional<ArchiveRangeChoice> runArchiveRangeDialog(QWidget* parent, const QString& title,
                                                        const ArchiveRangeChoice& last);

}  // namespace orvek::ui
