/*
 * Edits the limits file through a table. fill() puts one row per catalogue slot that has a name
 * and a type, taken from the limits in force, and keeps the slot in the name cell's UserRole. The
 * filter only hides rows. On Save, collect() turns each row into a line of limits text, parses it
 * with parseLimitsText and gathers the parser's errors under the parameter name; save() writes
 * through WindowLimits only when there are none, and the dialog closes only when save() succeeds.
 */
#include "ui/limits_editor.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "ui/control_names.h"
#include "ui/window_limits.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {

// A non-finite value, meaning no limit on that side, shows as "-".
QString limitCell(double v) { return std::isfinite(v) ? QString::fromStdString(valueText(v)) : QStringLiteral("-"); }

QString fromView(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

LimitsEditor::LimitsEditor(WindowLimits& limits, QWidget* parent) : QDialog(parent), limits_(limits) {
    setObjectName(control::kLimitsEditor);
    setWindowTitle(QStringLiteral("Edit Limits"));
    auto* layout = new QVBoxLayout(this);
    path_ = new QLabel(this);
    path_->setObjectName(control::kLimitsEditorPath);
    path_->setWordWrap(true);
    layout->addWidget(path_);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(control::kLimitsEditorFilter);
    filter_->setPlaceholderText(QStringLiteral("Show parameters whose name contains\u2026"));
    filter_->setClearButtonEnabled(true);
    layout->addWidget(filter_);

    // ColumnCount, the last enumerator, gives the eight columns.
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(control::kLimitsEditorTable);
    table_->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Unit"), QStringLiteral("red_low"),
                                       QStringLiteral("yellow_low"), QStringLiteral("yellow_high"),
                                       QStringLiteral("red_high"), QStringLiteral("Persistence"), QStringLiteral("On")});
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setToolTip(QStringLiteral("Limits with \".\" as the decimal separator; \"-\" or nothing: no limit on that side"));
    layout->addWidget(table_, 1);

    errors_ = new QLabel(this);
    errors_->setObjectName(control::kLimitsEditorErrors);
    errors_->setWordWrap(true);
    errors_->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0)"));
    errors_->hide();
    layout->addWidget(errors_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(control::kLimitsEditorButtons);
    layout->addWidget(buttons_);
    // A failed save() leaves the dialog open with its errors shown.
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        if (save()) accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(filter_, &QLineEdit::textChanged, this, &LimitsEditor::applyFilter);
    resize(720, 560);
    fill();
}

void LimitsEditor::fill() {
    // Without a path of its own, the default limits path is shown.
    path_->setText(QStringLiteral("Limits file: %1").arg(limits_.path().isEmpty() ? fromLocalPath(defaultLimitsPath()) : limits_.path()));
    table_->setRowCount(0);
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        // Skipped slots leave gaps, so a row number is no slot number; rowOfSlot() searches.
        if (s == kUnusedSlot || slotName(s).empty() || !typeOfSlot(s)) continue;
        const int row = table_->rowCount();
        table_->insertRow(row);
        const ParameterLimits* found = limits_.limits().find(s);
        // A slot without limits gets blank limit cells, and its checkbox follows the default
        // ParameterLimits.
        ParameterLimits l;
        if (found) l = *found;
        auto* name = new QTableWidgetItem(parameterName(s));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        name->setData(Qt::UserRole, s);
        name->setToolTip(fromView(slotDescription(s)));
        table_->setItem(row, ParameterColumn, name);
        auto* unit = new QTableWidgetItem(fromView(slotUnit(s)));
        unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, UnitColumn, unit);
        const double values[4] = {l.redLow, l.yellowLow, l.yellowHigh, l.redHigh};
        // RedLowColumn + i needs the four limit columns in the same order as values.
        for (int i = 0; i < 4; ++i) table_->setItem(row, RedLowColumn + i, new QTableWidgetItem(found ? limitCell(values[i]) : QString()));
        // A persistence of 1 shows blank, and a blank cell adds no persistence field to the line
        // collect() builds.
        table_->setItem(row, PersistenceColumn, new QTableWidgetItem(found && l.persistence != 1 ? QString::number(l.persistence) : QString()));
        auto* on = new QTableWidgetItem;
        on->setFlags((on->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        on->setCheckState(l.enabled ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, OnColumn, on);
    }
    table_->resizeColumnsToContents();
    errors_->hide();
    // Refilling keeps the current filter.
    applyFilter(filter_->text());
}

SlotIndex LimitsEditor::slotOfRow(int row) const { return table_->item(row, ParameterColumn)->data(Qt::UserRole).toInt(); }

QString LimitsEditor::parameterName(SlotIndex slot) { return QString::fromStdString(parameterAddress(slot)); }

int LimitsEditor::rowOfSlot(SlotIndex slot) const {
    for (int r = 0; r < table_->rowCount(); ++r)
        if (slotOfRow(r) == slot) return r;
    return -1;
}

void LimitsEditor::applyFilter(const QString& text) {
    // An empty filter shows every row; hidden rows are still collected and saved.
    for (int r = 0; r < table_->rowCount(); ++r)
        table_->setRowHidden(r, !text.isEmpty() && !parameterName(slotOfRow(r)).contains(text, Qt::CaseInsensitive));
}

LimitsEditor::Collected LimitsEditor::collect() const {
    Collected out;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QString name = parameterName(slotOfRow(r));
        QStringList fields{name};
        bool anyLimit = false;
        for (int c = RedLowColumn; c <= RedHighColumn; ++c) {
            const QTableWidgetItem* item = table_->item(r, c);
            QString v = item ? item->text().trimmed() : QString();
            // E.g. red_low 0 and the rest blank gives the fields "NAME 0 - - -".
            if (v.isEmpty()) v = QStringLiteral("-");
            anyLimit = anyLimit || v != QLatin1String("-");
            fields << v;
        }
        // A row whose four limits are all "-" is left out, its persistence and On state with it.
        if (!anyLimit) continue;
        const QTableWidgetItem* persistence = table_->item(r, PersistenceColumn);
        if (persistence && !persistence->text().trimmed().isEmpty()) fields << persistence->text().trimmed();
        // E.g. "NAME - 10 90 - 3 off" for yellow limits 10 and 90, persistence 3, unticked.
        if (table_->item(r, OnColumn)->checkState() != Qt::Checked) fields << QStringLiteral("off");
        // Each row is checked as its line in the file would be.
        const LimitsLoad line = parseLimitsText(fields.join(QLatin1Char(' ')).toStdString());
        // Each row is parsed alone, so the parser's line numbers say nothing; the name tells the
        // row.
        for (const LimitsError& e : line.errors) out.errors << name + QStringLiteral(": ") + QString::fromStdString(e.reason);
        // A row that failed adds no entries, and the file is then not written anyway.
        if (line.ok) out.limits.entries.insert(out.limits.entries.end(), line.limits.entries.begin(), line.limits.entries.end());
    }
    // Zeroed for the same reason: every entry came from a one-line text.
    for (ParameterLimits& e : out.limits.entries) e.line = 0;
    return out;
}

bool LimitsEditor::save() {
    const Collected collected = collect();
    QStringList errors = collected.errors;
    if (errors.isEmpty()) {
        // Nothing is written while any row is wrong; an empty answer from save() means the file
        // was written.
        const QString why = limits_.save(collected.limits);
        if (!why.isEmpty()) errors << QStringLiteral("%1 could not be written: %2").arg(limits_.path(), why);
    }
    // Shown with every error, or hidden when the save succeeded.
    errors_->setText(errors.join(QLatin1Char('\n')));
    errors_->setVisible(!errors.isEmpty());
    return errors.isEmpty();
}

}  // namespace orvek::ui
