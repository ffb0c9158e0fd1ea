/*
 * Reads a typed record number against the range 1 to last, and provides a dialog whose OK closes
 * it only once that reading succeeds. done() runs the reading on Accepted; a refusal fills a red
 * label, reselects the typed text and returns without closing, and editing the text hides the
 * label again. record() keeps the starting number until a reading is accepted, so after Cancel it
 * is still current.
 */
#include "ui/go_to_record.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "ui/control_names.h"

namespace orvek::ui {

namespace {

QString rangeText(int last) { return QStringLiteral("the records are 1 to %1").arg(last); }

}  // namespace

RecordNumberReading readRecordNumber(const QString& text, int last) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return {std::nullopt, QStringLiteral("Type a record number: ") + rangeText(last) + u'.'};
    // One optional sign, then digits only: "3.5", "1e3" and "12 a" are refused here, while "+7"
    // goes on to the range check.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(typed).hasMatch())
        return {std::nullopt, QStringLiteral("\"%1\" is not a record number: ").arg(typed) + rangeText(last) + u'.'};
    // Digits beyond what a number holds are out of range all the same.
    bool fits = false;
    // Digits beyond what qlonglong holds leave fits false, so twenty nines is refused as out of
    // range; "0" and "-3" fail n < 1.
    const qlonglong n = typed.toLongLong(&fits);
    if (!fits || n < 1 || n > last)
        return {std::nullopt, QStringLiteral("There is no record %1: ").arg(typed) + rangeText(last) + u'.'};
    return {static_cast<int>(n), {}};
}

GoToRecordDialog::GoToRecordDialog(QWidget* parent, int current, int last)
    : QDialog(parent), last_(last), record_(current) {
    setObjectName(control::kGoToRecordDialog);
    setWindowTitle(QStringLiteral("Go to record"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Record number (1 to %1):").arg(last), this);
    prompt->setObjectName(control::kGoToRecordPrompt);
    layout->addWidget(prompt);
    numberBox_ = new QLineEdit(QString::number(current), this);
    numberBox_->setObjectName(control::kGoToRecordNumber);
    numberBox_->selectAll();
    prompt->setBuddy(numberBox_);
    layout->addWidget(numberBox_);
    refusal_ = new QLabel(this);
    refusal_->setObjectName(control::kGoToRecordRefusal);
    refusal_->setWordWrap(true);
    QPalette pal = refusal_->palette();
    pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
    refusal_->setPalette(pal);
    refusal_->hide();
    layout->addWidget(refusal_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Typing again takes the refusal away.
    connect(numberBox_, &QLineEdit::textEdited, refusal_, &QLabel::hide);
}

// Hidden means empty, so once the user types again refusal() is empty although the label keeps its
// old text.
QString GoToRecordDialog::refusal() const { return refusal_->isHidden() ? QString() : refusal_->text(); }

void GoToRecordDialog::done(int result) {
    // Only OK is checked; Cancel and closing the window go straight to QDialog::done.
    if (result == QDialog::Accepted) {
        const RecordNumberReading reading = readRecordNumber(numberBox_->text(), last_);
        if (!reading.record) {
            refusal_->setText(reading.refusal);
            refusal_->show();
            numberBox_->setFocus();
            numberBox_->selectAll();
            return;  // stays open
        }
        record_ = *reading.record;
    }
    QDialog::done(result);
}

}  // namespace orvek::ui
