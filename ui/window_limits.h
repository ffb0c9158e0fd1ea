// The limits of the window: the file they come from, the limits in force,
// and the checker that follows the records loaded or received in
// receive-time order. A file with errors is never used: the limits in force
// stay as they were, and the errors come back with their line numbers.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "core/limits.h"
#include "core/store.h"

namespace orvek::ui {

// During a live session it is one of the decoder's frame sinks: each record
// is checked as it is stored, in the order the frames arrive, before a full
// history lets its oldest record go.
class WindowLimits : public QObject, public FrameSink {
    Q_OBJECT
public:
    // filesRead: the files read in this run, which saving the limits never replaces.
    WindowLimits(TelemetryStore& store, FrameSinks& sinks, const std::vector<std::string>& filesRead, std::string separator,
                 QObject* parent = nullptr);
    ~WindowLimits() override;

    // The file read by load and reload and written by save.
    QString path() const { return path_; }
    const LimitSet& limits() const { return limits_; }
    // Whether any parameter is checked.
    bool active() const;

    // What a load did: used is false when the file had errors (each
    // "FILE:LINE: reason", or "FILE: reason" for the file as a whole).
    struct Outcome {
        bool used = false;
        QStringList errors;
    };
    // Reads a file and puts its limits in force; an empty path is the user's
    // default file, which may be absent (no limits, no error).
    Outcome load(const QString& path = {});
    // Reads the same file again: a change made outside the window is taken
    // only on request.
    Outcome reload();
    // Writes limits to the file (temporary name, then rename) and puts them
    // in force; the reason on failure, else empty.
    QString save(const LimitSet& limits);

    // Checks every record loaded afresh, in receive-time order: after a file
    // was read, a range was loaded or the limits changed. While a range of
    // the archive is in the tabs, every record of the range is checked.
    void checkAll();
    // A range of the archive is in the tabs: feed hands every record of it
    // to a checker (false when it could not), older gives, of each type, the
    // records of the range older than those in the tabs. Until forget.
    using RangeFeed = std::function<bool(LimitChecker&)>;
    void setRange(RangeFeed feed, const std::array<int, kTypeCount>& older);
    // A live session begins: what was checked is forgotten, and every
    // record stored from now on is checked as it comes.
    void beginLive();
    // The live session ended.
    void endLive();
    bool live() const { return live_; }
    // The transitions made since the last call (a live session's new
    // records); none when no limits are set.
    std::vector<LimitTransition> takeNewTransitions();
    // Forgets what was checked: a new open command or session begins.
    void forget();

    void frameDecoded(const DecodedFrame& frame) override;

    // Where a checked record is now. A live session's full history lets its
    // oldest record go for each new one: the checker numbers the session's
    // records from its start, the store from the oldest it still holds.
    // Below 1 when the record is gone.
    int recordNow(RecordPlace place) const { return place.n - dropped_[typeIndex(place.type)]; }

    const LimitChecker& checker() const { return *checker_; }
    // A transition as the frame log and the Limits view show it:
    // "TIME type N record n: PM_Voltage_Mb#65 GREEN → RED_LOW at 5870 mV (red_low 6000)".
    QString transitionLine(const LimitTransition& t) const;
    QString valueText(double value) const;
    // The lines of every transition checked so far.
    QStringList transitionLines() const;

signals:
    // Other limits are in force (a load, reload or save).
    void limitsChanged();
    // The checker holds other records (checkAll, checkNew, forget).
    void checkedChanged();

private:
    void setLimits(LimitSet limits);

    TelemetryStore& store_;
    FrameSinks& sinks_;
    const std::vector<std::string>& filesRead_;
    std::string separator_;
    QString path_;
    bool defaultPath_ = true;  // path_ is the user's default file, which may be absent
    bool live_ = false;
    LimitSet limits_;
    std::unique_ptr<LimitChecker> checker_;
    std::size_t taken_ = 0;  // transitions handed out by takeNewTransitions
    std::array<int, kTypeCount> counts_{};   // each type's count at the last frame checked
    std::array<int, kTypeCount> dropped_{};  // records let go since the numbering began
    RangeFeed rangeFeed_;                    // set while a range of the archive is in the tabs
    std::array<int, kTypeCount> olderThanTabs_{};
};

// "RED_HIGH" and so on, and the mark a value box carries for a state: ▲/▼
// red (filled), △/▽ yellow (hollow), ? INVALID, nothing GREEN.
QString limitStateText(LimitState state);
QString limitMark(LimitState state);
// The background of a value in that state; GREEN has none (invalid colour).
QColor limitColour(LimitState state);

}  // namespace orvek::ui
