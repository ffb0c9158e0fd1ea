/*
 * Keeps the window's limits and a LimitChecker in step with the store. load, reload and save read
 * or write the limits file and, through setLimits, put the limits in force and rerun checkAll.
 * checkAll builds a fresh checker, either from the archive range's feed or from checkStore over
 * the store, and marks its transitions as already taken, so takeNewTransitions hands out only
 * later ones. In a live session the object is a frame sink: frameDecoded checks each stored record
 * and numbers records from the session start by adding the records a full history let go.
 */
#include "ui/window_limits.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "export/export_file.h"
#include "ui/window_settings.h"

namespace orvek::ui {

// checker_ is built here over the still empty limits_, so checker() and active() always have a
// checker to use.
WindowLimits::WindowLimits(TelemetryStore& store, FrameSinks& sinks, const std::vector<std::string>& filesRead, std::string separator,
                           QObject* parent)
    : QObject(parent), store_(store), sinks_(sinks), filesRead_(filesRead), separator_(std::move(separator)), checker_(std::make_unique<LimitChecker>(limits_)) {}

// Taken out of the sinks so the decoder cannot call a destroyed sink.
WindowLimits::~WindowLimits() { sinks_.remove(this); }

bool WindowLimits::active() const { return checker_->parameterCount() > 0; }

WindowLimits::Outcome WindowLimits::load(const QString& path) {
    // An empty path marks the default file, and only that file may be absent without an error (see
    // the existence check in reload).
    defaultPath_ = path.isEmpty();
    path_ = defaultPath_ ? fromLocalPath(defaultLimitsPath()) : path;
    return reload();
}

WindowLimits::Outcome WindowLimits::reload() {
    Outcome outcome;
    // The default path may have come out empty at load time; it is looked up again here.
    if (path_.isEmpty() && defaultPath_) path_ = fromLocalPath(defaultLimitsPath());
    // The default file is there only once the user made one.
    std::error_code ec;
    // exists with an error code does not throw; an error counts as absent. No path, or no default
    // file yet, clears the limits and still counts as used.
    if (path_.isEmpty() || (defaultPath_ && !std::filesystem::exists(localPath(path_), ec))) {
        outcome.used = true;
        setLimits({});
        return outcome;
    }
    LimitsLoad loaded = loadLimitsFile(localPath(path_));
    if (!loaded.ok) {
        for (const LimitsError& e : loaded.errors)
            outcome.errors << (e.line > 0 ? QStringLiteral("%1:%2: ").arg(path_).arg(e.line)
                                          : QStringLiteral("%1: ").arg(path_)) +
                                  QString::fromStdString(e.reason);
        return outcome;
    }
    outcome.used = true;
    setLimits(std::move(loaded.limits));
    return outcome;
}

QString WindowLimits::save(const LimitSet& limits) {
    if (path_.isEmpty()) path_ = fromLocalPath(defaultLimitsPath());
    if (path_.isEmpty()) return QStringLiteral("no place for the limits file (neither XDG_CONFIG_HOME nor HOME is set)");
    // The user's configuration folder may not be there yet.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const ExportResult result = writeFileSafely(localPath(path_), limitsFileText(limits), filesRead_);
    if (!result.ok) return QString::fromStdString(result.error);
    // Only after a successful write are the limits put in force: on failure the previous limits
    // and checker stay.
    setLimits(limits);
    return {};
}

void WindowLimits::setLimits(LimitSet limits) {
    limits_ = std::move(limits);
    // The entries' file line numbers are cleared, so limits in force carry none, whether they came
    // from a file or from save.
    for (ParameterLimits& e : limits_.entries) e.line = 0;
    // limitsChanged goes out before checkAll, which then checks with the new limits and emits
    // checkedChanged.
    emit limitsChanged();
    checkAll();
}

// Only stored here; the range is checked at the next checkAll.
void WindowLimits::setRange(RangeFeed feed, const std::array<int, kTypeCount>& older) {
    rangeFeed_ = std::move(feed);
    olderThanTabs_ = older;
}

void WindowLimits::checkAll() {
    // The range's records are numbered from its oldest: the tabs hold the
    // newest of them, as a live session's histories do after it let its
    // oldest records go.
    std::unique_ptr<LimitChecker> checker;
    if (rangeFeed_) {
        checker = std::make_unique<LimitChecker>(limits_);
        // When the feed fails, the range is given up until the next setRange, and the store's
        // records are checked instead.
        if (!rangeFeed_(*checker)) {
            checker.reset();
            rangeFeed_ = {};  // the records in the tabs, then
        }
    }
    // With a range, the checker numbers records from the range's oldest. If a type has 500 records
    // in the range and the tabs hold the newest 300, older is 200, so range record 250 is tab
    // record 50 through recordNow.
    dropped_ = checker ? olderThanTabs_ : std::array<int, kTypeCount>{};
    checker_ = checker ? std::move(checker) : std::make_unique<LimitChecker>(checkStore(store_, limits_));
    // Transitions from a full check count as already handed out.
    taken_ = checker_->transitions().size();
    for (const FrameType t : kAllFrameTypes) counts_[typeIndex(t)] = store_.count(t);
    emit checkedChanged();
}

void WindowLimits::beginLive() {
    forget();
    // The session starts with empty histories.
    counts_ = {};
    live_ = true;
    // Added only after the reset, so the first frame is checked by a fresh checker.
    sinks_.add(this);
}

void WindowLimits::endLive() {
    live_ = false;
    sinks_.remove(this);
}

void WindowLimits::frameDecoded(const DecodedFrame& frame) {
    if (!live_ || !frame.record) return;
    const FrameType type = frame.result.type;
    const std::size_t t = typeIndex(type);
    const int n = store_.count(type);
    // Still full after a record was stored: the oldest went to make room.
    if (counts_[t] >= kHistoryCapacity && n >= kHistoryCapacity) ++dropped_[t];
    counts_[t] = n;
    // After 3 drops with the history full at C, the new record is numbered C+3; recordNow
    // subtracts the drops again.
    checker_->check({type, n + dropped_[t]}, *frame.record);
}

std::vector<LimitTransition> WindowLimits::takeNewTransitions() {
    const std::vector<LimitTransition>& all = checker_->transitions();
    // Nothing new: no signal is emitted.
    if (taken_ >= all.size()) return {};
    // The new transitions are copied out, and taken_ moves to the end so the next call returns
    // only later ones.
    std::vector<LimitTransition> fresh(all.begin() + static_cast<std::ptrdiff_t>(taken_), all.end());
    taken_ = all.size();
    emit checkedChanged();
    return fresh;
}

void WindowLimits::forget() {
    rangeFeed_ = {};
    checker_ = std::make_unique<LimitChecker>(limits_);
    taken_ = 0;
    for (const FrameType t : kAllFrameTypes) counts_[typeIndex(t)] = store_.count(t);
    dropped_ = {};
    emit checkedChanged();
}

QString WindowLimits::valueText(double value) const { return QString::fromStdString(orvek::valueText(value, separator_)); }

QString WindowLimits::transitionLine(const LimitTransition& t) const {
    // The time view is not terminated, so its size is passed. An empty time reads "(no time)".
    const QString time = t.time.view().empty() ? QStringLiteral("(no time)") : QString::fromLatin1(t.time.view().data(), static_cast<qsizetype>(t.time.view().size()));
    return QStringLiteral("%1 type %2 record %3: %4")
        .arg(time)
        .arg(typeNumber(t.place.type))
        .arg(t.place.n)
        .arg(QString::fromStdString(transitionText(t, separator_)));
}

QStringList WindowLimits::transitionLines() const {
    QStringList lines;
    for (const LimitTransition& t : checker_->transitions()) lines << transitionLine(t);
    return lines;
}

QString limitStateText(LimitState state) { return QString::fromLatin1(limitStateName(state)); }

QString limitMark(LimitState state) {
    switch (state) {
        case LimitState::RedHigh: return QStringLiteral("\u25B2");
        case LimitState::RedLow: return QStringLiteral("\u25BC");
        case LimitState::YellowHigh: return QStringLiteral("\u25B3");
        case LimitState::YellowLow: return QStringLiteral("\u25BD");
        case LimitState::Invalid: return QStringLiteral("?");
        // GREEN falls through to the empty string below.
        case LimitState::Green: break;
    }
    return {};
}

QColor limitColour(LimitState state) {
    // Red is tested before yellow. GREEN returns a default QColor, which is invalid.
    if (isRed(state)) return {255, 120, 120};
    if (isYellow(state)) return {255, 225, 90};
    if (state == LimitState::Invalid) return {215, 200, 240};
    return {};
}

}  // namespace orvek::ui
