#include "ui/reading_progress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <algorithm>

#include "ui/control_names.h"

namespace orvek::ui {

namespace {
// Events run at most this often while reading: the window stays responsive
// and the reading loses little time to it.
constexpr qint64 kEventIntervalMs = 15;
constexpr int kBarSteps = 1000;
}  // namespace

ReadingProgress::ReadingProgress(QWidget* parent, int showAfterMs) : parent_(parent), showAfterMs_(showAfterMs) {
    sinceStart_.start();
    sinceEvents_.start();
}

ReadingProgress::~ReadingProgress() { delete dialog_; }

void ReadingProgress::startFile(const QString& path, int index, int total) {
    fileName_ = QFileInfo(path).fileName();
    if (fileName_.isEmpty()) fileName_ = path;
    index_ = index;
    total_ = total;
    if (dialog_) {
        dialog_->setLabelText(labelText());
        dialog_->setValue(0);
    }
    showDialogIfDue();
    runEvents();
}

bool ReadingProgress::update(std::uint64_t done, std::uint64_t total) {
    if (cancelled_) return false;
    if (sinceEvents_.elapsed() < kEventIntervalMs) return true;
    showDialogIfDue();
    if (dialog_) {
        if (total == 0) {
            // A busy bar when how much is left is not known (between two files: as it was).
            if (done > 0) dialog_->setMaximum(0);
        } else {
            dialog_->setMaximum(kBarSteps);
            dialog_->setValue(static_cast<int>(std::min<std::uint64_t>(done, total) * kBarSteps / total));
        }
    }
    runEvents();
    return !cancelled_;
}

void ReadingProgress::runEvents() {
    sinceEvents_.restart();
    // Input waits until the dialog shows; from then on it goes to the dialog.
    QCoreApplication::processEvents(dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void ReadingProgress::showDialogIfDue() {
    if (dialog_ || sinceStart_.elapsed() < showAfterMs_) return;
    dialog_ = new QProgressDialog(labelText(), QStringLiteral("Cancel"), 0, kBarSteps, parent_);
    dialog_->setObjectName(control::kReadingProgress);
    dialog_->setWindowTitle(QStringLiteral("ORVEK Telemetry Decoder"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(0);
    connect(dialog_, &QProgressDialog::canceled, this, &ReadingProgress::cancel);
    dialog_->show();
}

QString ReadingProgress::labelText() const {
    QString text = QStringLiteral("Reading %1").arg(fileName_);
    if (total_ > 1) text += QStringLiteral("   (file %1 of %2)").arg(index_).arg(total_);
    return text;
}

}  // namespace orvek::ui
