// The limits editor: one row a parameter (name, unit, the four limits,
// persistence, on/off), filled from the limits in force. Save checks every
// row as the file would be checked and writes the file back safely, so the
// limits survive a restart; a row without any limit is left out of the file.
#pragma once

#include <QDialog>

#include "core/limits.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace orvek::ui {

class WindowLimits;

class LimitsEditor : public QDialog {
    Q_OBJECT
public:
    enum Column {
        ParameterColumn,
        UnitColumn,
        RedLowColumn,
        YellowLowColumn,
        YellowHighColumn,
        RedHighColumn,
        PersistenceColumn,
        OnColumn,
        ColumnCount
    };

    LimitsEditor(WindowLimits& limits, QWidget* parent);

    // The rows as the limits in force have them.
    void fill();
    // The limits of the rows, or the errors of the rows that are wrong
    // ("NAME: reason").
    struct Collected {
        LimitSet limits;
        QStringList errors;
    };
    Collected collect() const;
    // Checks and writes the file; false (the errors shown) when a row is
    // wrong or the file could not be written.
    bool save();

    QTableWidget* table() const { return table_; }
    QLineEdit* filter() const { return filter_; }
    QLabel* errors() const { return errors_; }
    // The row of a slot, -1 when it has none.
    int rowOfSlot(SlotIndex slot) const;

private:
    void applyFilter(const QString& text);
    // A row's parameter: its slot is kept with the row; the name is the catalogue's.
    SlotIndex slotOfRow(int row) const;
    static QString parameterName(SlotIndex slot);

    WindowLimits& limits_;
    QLabel* path_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* errors_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace orvek::ui
