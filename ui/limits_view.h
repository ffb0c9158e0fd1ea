// The Limits view: for the records loaded (a file, an archive range or a
// live session), every parameter that left GREEN with its worst state,
// worst value, the limit crossed, the number of records and the first and
// last time; below it the log of transitions. A click on a row browses to
// the record of the worst value, a click on a transition to its record.
#pragma once

#include <QDialog>

#include "core/limits.h"

class QLabel;
class QListWidget;
class QTableWidget;

namespace orvek::ui {

class WindowLimits;

class LimitsView : public QDialog {
    Q_OBJECT
public:
    enum Column { ParameterColumn, StateColumn, ValueColumn, LimitColumn, RecordsColumn, FirstColumn, LastColumn, ColumnCount };

    LimitsView(const WindowLimits& limits, QWidget* parent);

    // Shows what the checker holds now.
    void refresh();

    QTableWidget* table() const { return table_; }
    QListWidget* log() const { return log_; }
    QLabel* source() const { return source_; }

signals:
    // A row or a transition was clicked: its parameter and record.
    void recordChosen(orvek::SlotIndex slot, orvek::RecordPlace place);

private:
    const WindowLimits& limits_;
    QLabel* source_ = nullptr;
    QTableWidget* table_ = nullptr;
    QListWidget* log_ = nullptr;
    std::vector<LimitSummary> rows_;
    std::vector<LimitTransition> transitions_;
};

}  // namespace orvek::ui
