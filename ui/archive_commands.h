// "Open from Archive…" of the "File" menu: a time range of the window's
// archive loaded into the tabs as an open command loads a file, the newest
// records of each type (as many as a history holds) with the browse
// position at the newest, and a word on how many older records of the range
// are not in the tabs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/range_chart.h"
#include "core/limits.h"
#include "core/store.h"
#include "input/open_command.h"
#include "ui/archive_range_dialog.h"

namespace orvek::ui {

class WindowArchive;
class WindowServices;

// The range a choice stands for at nowMs (milliseconds since 1970, UTC); the
// last pass is looked up in the archive. nullopt with error empty when the
// archive holds no frame with a time for the last pass.
std::optional<archive::TimeRange> rangeOfChoice(const ArchiveRangeChoice& choice, std::int64_t nowMs,
                                                archive::Archive& archive, std::string& error);

// What a range holds and what of it was loaded.
struct RangeLoaded {
    std::array<std::int64_t, kTypeCount> inRange{};  // records of each type in the range
    std::array<int, kTypeCount> loaded{};
    std::int64_t notLoaded() const;
};

// Loads the newest kHistoryCapacity records of each type of the range into
// store (its counts reset first). False with error set when the archive
// could not be read.
bool loadNewestRecords(archive::Archive& archive, const archive::TimeRange& range, FrameDecoder& decoder,
                       RangeLoaded& loaded, std::string& error);

class ArchiveCommands : public QObject {
    Q_OBJECT
public:
    // The dialog and the messages come from services.
    // separator: the decimal separator of the CSV cells.
    ArchiveCommands(OpenState& state, WindowArchive& windowArchive, WindowServices& services, std::string separator,
                    QObject* parent = nullptr);

    // "Open from Archive…": the dialog, then the range loaded.
    void openFromArchive();
    // Loads a range chosen already.
    void open(const ArchiveRangeChoice& choice);
    // The range loaded last, until another input starts (forgetRange).
    bool hasRange() const { return loaded_ != nullptr; }
    void forgetRange();
    // Every record of the loaded range of the slot's type, reduced to
    // `columns` columns for the whole-range chart. False with error set
    // when there is no range or the archive could not be read.
    bool chartLoadedRange(SlotIndex slot, int columns, archive::RangeChart& chart, std::string& error);
    // Every record of the loaded range handed to the checker, numbered
    // within the range (archive::checkRangeLimits). False with error set
    // when there is no range or the archive could not be read.
    bool checkLoadedRange(LimitChecker& checker, std::string& error);
    // Of each type, the older records of the loaded range that the tabs do not hold.
    std::array<int, kTypeCount> olderThanTheTabs() const;

    // "Export Range to CSV…": the dialog, the files' stem, then every record
    // of the range written (as orvek-decode --archive --csv writes them).
    void exportRangeToCsv();

signals:
    // As an open command's: the catalogue and empty value boxes, the archive
    // as the file list, the status line, the summary lines, then the
    // records shown at the newest.
    void commandStarted();
    void inputFilesChanged(const QStringList& paths);
    void statusChanged(const QString& text, const QString& toolTip);
    void summaryLinesArrived(const QStringList& lines);
    void rangeLoaded();

private:
    // The archive opened for reading and the range of choice, or a message.
    std::unique_ptr<archive::Archive> openRange(const ArchiveRangeChoice& choice, archive::TimeRange& range,
                                                std::array<std::int64_t, kTypeCount + 1>& counts);

    OpenState& state_;
    TelemetryStore& store_;
    WindowArchive& windowArchive_;
    WindowServices& services_;
    std::string separator_;
    ArchiveRangeChoice last_;
    std::unique_ptr<archive::Archive> loaded_;  // the archive the range came from, kept open
    archive::TimeRange loadedRange_;
    RangeLoaded loadedCounts_;
};

}  // namespace orvek::ui
