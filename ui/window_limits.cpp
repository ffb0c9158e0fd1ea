#include "ui/window_limits.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "export/export_file.h"
#include "ui/window_settings.h"

namespace orvek::ui {

WindowLimits::WindowLimits(const TelemetryStore& store, std::string separator, QObject* parent)
    : QObject(parent), store_(store), separator_(std::move(separator)), checker_(std::make_unique<LimitChecker>(limits_)) {}

WindowLimits::~WindowLimits() = default;

bool WindowLimits::active() const { return checker_->parameterCount() > 0; }

WindowLimits::Outcome WindowLimits::load(const QString& path) {
    const bool isDefault = path.isEmpty();
    path_ = isDefault ? fromLocalPath(defaultLimitsPath()) : path;
    Outcome outcome;
    if (path_.isEmpty()) {
        outcome.used = true;
        setLimits({});
        return outcome;
    }
    // The default file is there only once the user made one.
    std::error_code ec;
    if (isDefault && !std::filesystem::exists(localPath(path_), ec)) {
        outcome.used = true;
        setLimits({});
        return outcome;
    }
    return reload();
}

WindowLimits::Outcome WindowLimits::reload() {
    Outcome outcome;
    if (path_.isEmpty()) path_ = fromLocalPath(defaultLimitsPath());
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
    const ExportResult result = writeFileSafely(localPath(path_), limitsFileText(limits), store_.filesRead);
    if (!result.ok) return QString::fromStdString(result.error);
    setLimits(limits);
    return {};
}

void WindowLimits::setLimits(LimitSet limits) {
    limits_ = std::move(limits);
    for (ParameterLimits& e : limits_.entries) e.line = 0;
    emit limitsChanged();
    checkAll();
}

void WindowLimits::checkAll() {
    checker_ = std::make_unique<LimitChecker>(checkStore(store_, limits_));
    for (const FrameType t : kAllFrameTypes) checkedCounts_[typeIndex(t)] = store_.count(t);
    emit checkedChanged();
}

std::vector<LimitTransition> WindowLimits::checkNew() {
    // The new records of every type, in receive-time order (records without
    // a time first, equal times in type order), as checkStore orders them.
    std::vector<RecordPlace> places;
    for (const FrameType t : kAllFrameTypes) {
        const int count = store_.count(t);
        for (int n = checkedCounts_[typeIndex(t)] + 1; n <= count; ++n) places.push_back({t, n});
        checkedCounts_[typeIndex(t)] = std::max(checkedCounts_[typeIndex(t)], count);
    }
    if (places.empty()) return {};
    std::stable_sort(places.begin(), places.end(), [this](const RecordPlace& a, const RecordPlace& b) {
        return store_.record(a.type, a.n).timestamp.view() < store_.record(b.type, b.n).timestamp.view();
    });
    const std::size_t before = checker_->transitions().size();
    for (const RecordPlace& p : places) checker_->check(p, store_.record(p.type, p.n));
    std::vector<LimitTransition> fresh(checker_->transitions().begin() + static_cast<std::ptrdiff_t>(before),
                                       checker_->transitions().end());
    emit checkedChanged();
    return fresh;
}

void WindowLimits::forget() {
    checker_ = std::make_unique<LimitChecker>(limits_);
    checkedCounts_ = {};
    emit checkedChanged();
}

QString WindowLimits::valueText(double value) const { return QString::fromStdString(orvek::valueText(value, separator_)); }

QString WindowLimits::transitionLine(const LimitTransition& t) const {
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
        case LimitState::Green: break;
    }
    return {};
}

QColor limitColour(LimitState state) {
    if (isRed(state)) return {255, 120, 120};
    if (isYellow(state)) return {255, 225, 90};
    if (state == LimitState::Invalid) return {215, 200, 240};
    return {};
}

}  // namespace orvek::ui
