// What the window shows while an open command reads: once reading has taken
// longer than showAfterMs, a window-modal dialog with the file's name, a bar
// and "Cancel". Events run every few milliseconds, so the window repaints and
// Cancel answers; until the dialog shows, user input waits for the command's
// end, and while it shows it cannot reach the window: nothing changes the
// store under the reading.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>

class QProgressDialog;
class QWidget;

namespace orvek::ui {

inline constexpr int kProgressShowAfterMs = 500;

class ReadingProgress : public QObject {
    Q_OBJECT
public:
    ReadingProgress(QWidget* parent, int showAfterMs);
    ~ReadingProgress() override;

    // A file begins: its name goes on the dialog; events run.
    void startFile(const QString& path, int index, int total);
    // How far the file is (total 0: unknown); runs events now and then.
    // False once Cancel was clicked.
    bool update(std::uint64_t done, std::uint64_t total);
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // Null until it is shown.
    QProgressDialog* dialog() const { return dialog_; }

private:
    void runEvents();
    void showDialogIfDue();
    QString labelText() const;

    QWidget* parent_;
    int showAfterMs_;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceEvents_;
    QProgressDialog* dialog_ = nullptr;
    QString fileName_;
    int index_ = 0;
    int total_ = 0;
    bool cancelled_ = false;
};

}  // namespace orvek::ui
