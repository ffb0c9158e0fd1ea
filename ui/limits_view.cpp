/*
 * Shows a limit checker's results in a non-modal dialog. refresh() copies the summaries and
 * transitions into rows_ and transitions_, writes the source line with the tally, rebuilds the
 * table with one row per summary in that order, and refills the log from transitionLines(). The
 * click handlers use the table row and the log row as indexes into those copies, so the view shows
 * the checker as of the last refresh(), and only a new refresh() brings in later records.
 */
#include "ui/limits_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/catalogue.h"
#include "ui/control_names.h"
#include "ui/window_limits.h"

namespace orvek::ui {

LimitsView::LimitsView(const WindowLimits& limits, QWidget* parent) : QDialog(parent), limits_(limits) {
    setObjectName(control::kLimitsView);
    setWindowTitle(QStringLiteral("Limits"));
    // Non-modal, so the window behind it can still be browsed while it is open; a click emits
    // recordChosen instead of closing it.
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    source_ = new QLabel(this);
    source_->setObjectName(control::kLimitsViewSource);
    source_->setWordWrap(true);
    layout->addWidget(source_);

    auto* split = new QSplitter(Qt::Vertical, this);
    table_ = new QTableWidget(0, ColumnCount, split);
    table_->setObjectName(control::kLimitsViewTable);
    table_->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Worst state"),
                                       QStringLiteral("Worst value"), QStringLiteral("Limit crossed"),
                                       QStringLiteral("Records"), QStringLiteral("First time"),
                                       QStringLiteral("Last time")});
    // Read-only; whole rows are selected, one at a time.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    table_->setToolTip(QStringLiteral("A click browses to the record of the worst value"));
    log_ = new QListWidget(split);
    log_->setObjectName(control::kLimitsViewLog);
    log_->setToolTip(QStringLiteral("A click browses to the record of the change"));
    split->addWidget(table_);
    split->addWidget(log_);
    layout->addWidget(split, 1);
    resize(760, 460);

    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Rows were filled in the order of rows_, so the row number indexes it.
        if (row >= 0 && row < static_cast<int>(rows_.size())) {
            const LimitSummary& s = rows_[static_cast<std::size_t>(row)];
            // A worst place with n of 0 is taken as not known, and the row's first record is
            // chosen instead.
            emit recordChosen(s.slot, s.worstPlace.n > 0 ? s.worstPlace : s.first);
        }
    });
    connect(log_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The log row is taken as the index of the transition in transitions_.
        const int i = log_->row(item);
        if (i >= 0 && i < static_cast<int>(transitions_.size()))
            emit recordChosen(transitions_[static_cast<std::size_t>(i)].slot, transitions_[static_cast<std::size_t>(i)].place);
    });
    refresh();
}

void LimitsView::refresh() {
    const LimitChecker& checker = limits_.checker();
    rows_ = checker.summaries();
    transitions_ = checker.transitions();
    const LimitsTally tally = tallyLimits(checker);
    // The path, or "no limits file", goes in parentheses in the source line.
    QString where = limits_.path().isEmpty() ? QStringLiteral("no limits file") : limits_.path();
    // While no limits are active only that short line is shown; otherwise the counts follow, with
    // an INVALID count only when above zero.
    if (!limits_.active())
        source_->setText(QStringLiteral("No limits are checked (%1).").arg(where));
    else
        source_->setText(QStringLiteral("%1 parameters checked (%2). In the %3 records checked, %4 parameters out of "
                                        "limits (%5 red, %6 yellow) in %7 records.")
                             .arg(checker.parameterCount())
                             .arg(where)
                             .arg(checker.recordsChecked())
                             .arg(tally.parameters)
                             .arg(tally.red)
                             .arg(tally.yellow)
                             .arg(tally.records) +
                         (tally.invalid > 0 ? QStringLiteral(" %1 parameters INVALID (not a finite number).").arg(tally.invalid)
                                            : QString()));

    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const LimitSummary& s = rows_[static_cast<std::size_t>(r)];
        const QString unit = QString::fromLatin1(slotUnit(s.slot).data(), static_cast<qsizetype>(slotUnit(s.slot).size()));
        QString value = limits_.valueText(s.worstValue);
        // The unit follows finite values only, so a non-finite worst value shows without one.
        if (!unit.isEmpty() && std::isfinite(s.worstValue)) value += QLatin1Char(' ') + unit;
        QString limit;
        // Without a limit name the cell stays empty; otherwise it reads the name, a space and the
        // value.
        if (!s.limit.name.empty())
            limit = QString::fromLatin1(s.limit.name.data(), static_cast<qsizetype>(s.limit.name.size())) +
                    QLatin1Char(' ') + limits_.valueText(s.limit.value);
        // The cells follow the order of the Column enum.
        const QString cells[ColumnCount] = {QString::fromStdString(parameterAddress(s.slot)),
                                            limitMark(s.worst) + QLatin1Char(' ') + limitStateText(s.worst),
                                            value,
                                            limit,
                                            QString::number(s.records),
                                            QString::fromStdString(s.firstTime),
                                            QString::fromStdString(s.lastTime)};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Only the state cell is coloured, by the worst state.
            if (c == StateColumn) item->setBackground(limitColour(s.worst));
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();

    log_->clear();
    log_->addItems(limits_.transitionLines());
    // The newest transition ends in view.
    log_->scrollToBottom();
}

}  // namespace orvek::ui
