// "Go to record…": asks for a record number. What is typed is read whole:
// a number outside the records' range, or text that is no number, is refused
// with the range shown, and the box stays open for a correction.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;

namespace orvek::ui {

struct RecordNumberReading {
    std::optional<int> record;  // 1 to last; empty when refused
    QString refusal;            // why it was refused, naming the range
};

// Reads text (spaces around it ignored) as a record number from 1 to last.
RecordNumberReading readRecordNumber(const QString& text, int last);

class GoToRecordDialog : public QDialog {
    Q_OBJECT
public:
    // Starts at current, for records 1 to last.
    GoToRecordDialog(QWidget* parent, int current, int last);

    QLineEdit* numberBox() const { return numberBox_; }
    // Why the last try was refused; empty while nothing was refused.
    QString refusal() const;
    // The accepted record number.
    int record() const { return record_; }

    void done(int result) override;

private:
    int last_;
    int record_;
    QLineEdit* numberBox_ = nullptr;
    QLabel* refusal_ = nullptr;
};

}  // namespace orvek::ui
