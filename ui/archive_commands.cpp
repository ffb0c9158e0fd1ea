/*
 * Opens a chosen time range of the window's archive, then either loads that range's newest records
 * into the decoder's store or writes the whole range to CSV files. openRange is the first step of
 * both commands: it waits for pending writes, brings a writable archive up to date, opens a
 * read-only reader, turns the choice into a range and counts its frames. On a failure or an empty
 * range it shows a message and returns null. open keeps the reader, range and per-type counts so
 * chartLoadedRange, checkLoadedRange and olderThanTheTabs work on that same range until
 * forgetRange drops it.
 */
#include "ui/archive_commands.h"

#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <memory>

#include "archive/range_export.h"
#include "core/decoder.h"
#include "input/open_command.h"
#include "input/received_frames.h"
#include "ui/open_commands.h"
#include "ui/window_archive.h"
#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {
// One day in milliseconds, the unit of every preset that counts back from now.
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
constexpr int kWaitForWritingMs = 5000;

QString utcText(std::int64_t ms) {
    return QString::fromStdString(formatUtcTimeOfMs(ms));
}

// Text of a range for messages and the status line. A range that includes timeless frames reads
// "everything", and an unset end reads "the start" or "the end". For example, {fromMs unset, toMs
// set} gives "the start to <time> UTC".
QString rangeText(const archive::TimeRange& range) {
    if (range.includesTimeless()) return QStringLiteral("everything");
    const QString from = range.fromMs ? utcText(*range.fromMs) : QStringLiteral("the start");
    const QString to = range.toMs ? utcText(*range.toMs) : QStringLiteral("the end");
    return QStringLiteral("%1 to %2 UTC").arg(from, to);
}
}  // namespace

// Presets count back from nowMs, so Last24Hours at nowMs = 86,400,000 gives {0, 86,400,000}. Only
// LastPass consults the archive, and its nullopt and error pass straight through. The final
// nullopt is reached only by a preset value outside the enum.
std::optional<archive::TimeRange> rangeOfChoice(const ArchiveRangeChoice& choice, std::int64_t nowMs,
                                                archive::Archive& archive, std::string& error) {
    switch (choice.preset) {
    case RangePreset::LastPass: return archive.lastPass(kPassGapMs, error);
    case RangePreset::Last24Hours: return archive::TimeRange{nowMs - kDayMs, nowMs};
    case RangePreset::Last7Days: return archive::TimeRange{nowMs - 7 * kDayMs, nowMs};
    case RangePreset::Last30Days: return archive::TimeRange{nowMs - 30 * kDayMs, nowMs};
    case RangePreset::Everything: return archive::TimeRange{};
    // Example: From 12:00:00.400 becomes 12:00:00.000 and To 12:05:00.300 becomes 12:05:00.999.
    case RangePreset::Custom:
        // Both seconds whole: the To second ends with its last millisecond.
        return archive::TimeRange{choice.from.toMSecsSinceEpoch() / 1000 * 1000,
                                  choice.to.toMSecsSinceEpoch() / 1000 * 1000 + 999};
    }
    return std::nullopt;
}

// Records of the range that are not in the store. These are the ones skipped for capacity plus any
// whose decoding did not end Stored, summed over all types.
std::int64_t RangeLoaded::notLoaded() const {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < inRange.size(); ++i) n += inRange[i] - loaded[i];
    return n;
}

bool loadNewestRecords(archive::Archive& archive, const archive::TimeRange& range, FrameDecoder& decoder,
                       RangeLoaded& loaded, std::string& error) {
    // Cleared first, so a failed count leaves zeros rather than a previous range's numbers.
    loaded = {};
    std::array<std::int64_t, kTypeCount + 1> counts{};
    if (!archive.countFrames(range, counts, error)) return false;
    // Reset only once the counts are known, so an archive that cannot be counted leaves the
    // store's counts as they were.
    decoder.store().resetCounts();
    for (const FrameType type : kAllFrameTypes) {
        const std::size_t i = typeIndex(type);
        // counts is indexed by typeNumber, while the arrays of loaded are indexed by typeIndex;
        // changing either indexing needs both kept in step.
        loaded.inRange[i] = counts[static_cast<std::size_t>(typeNumber(type))];
        // The range's frames come oldest first: those before the newest ones are passed over.
        std::int64_t skip = std::max<std::int64_t>(0, loaded.inRange[i] - kHistoryCapacity);
        if (loaded.inRange[i] == 0) continue;
        // Each callback returns true to keep the iteration going. The frame is placed in the
        // decoder's buffer and decodeBuffer does the storing, so nothing is written to the store
        // here directly.
        const bool read = archive.forEachFrame(range, type, [&](const archive::ArchivedFrame& f) {
            if (skip > 0) {
                --skip;
                return true;
            }
            f.loadInto(decoder.buffer());
            // A frame without a millisecond time keeps the decoder's current receive time, paired
            // with the frame's own time text.
            decoder.setReceiveTime(f.timeText, f.timeMs ? static_cast<std::uint64_t>(*f.timeMs) : decoder.receiveTimeMs());
            // Only frames that decode as Stored count as loaded; every other frame adds to
            // notLoaded.
            if (decoder.decodeBuffer().result.status == DecodeStatus::Stored) ++loaded.loaded[i];
            return true;
        }, error);
        // A read error stops the remaining types. Types already read stay in the store, and loaded
        // keeps their numbers.
        if (!read) return false;
    }
    return true;
}

ArchiveCommands::ArchiveCommands(OpenState& state, WindowArchive& windowArchive, WindowServices& services,
                                 std::string separator, QObject* parent)
    : QObject(parent), state_(state), store_(state.store()), windowArchive_(windowArchive), services_(services), separator_(std::move(separator)) {}

// Cancelling the dialog does nothing; otherwise open does the rest.
void ArchiveCommands::openFromArchive() {
    const std::optional<ArchiveRangeChoice> choice = services_.chooseArchiveRange(QStringLiteral("Open from Archive"), last_);
    if (choice) open(*choice);
}

std::unique_ptr<archive::Archive> ArchiveCommands::openRange(const ArchiveRangeChoice& choice, archive::TimeRange& range,
                                                             std::array<std::int64_t, kTypeCount + 1>& counts) {
    // Kept even when opening fails below, so the next dialog offers this choice again.
    last_ = choice;
    const QString title = QString::fromLatin1(kApplicationTitle);
    const QString path = windowArchive_.path();
    // Frames of the running input handed over so far are in the range too,
    // unless the writing is held up (another program locking the file): the
    // range is then read as it stands.
    windowArchive_.waitUntilWritten(kWaitForWritingMs);
    std::string error;
    // A reader of its own: an archive that cannot be written can still be read.
    // An archive of an older version is brought up to date first, as
    // archiving the next input would: a reader cannot. A file that cannot be
    // written (or is no archive) is left to the reader to say so.
    if (QFileInfo(path).isFile() && QFileInfo(path).isWritable()) {
        std::string ignored;
        archive::Archive::open(localPath(path), archive::Archive::Mode::ReadWrite, ignored);
    }
    auto archive = archive::Archive::open(localPath(path), archive::Archive::Mode::ReadOnly, error);
    if (!archive) {
        services_.showMessage(MessageKind::Warning, title, fromLocalPath(error));
        return nullptr;
    }
    const std::optional<archive::TimeRange> chosen =
        rangeOfChoice(choice, QDateTime::currentMSecsSinceEpoch(), *archive, error);
    // An empty error here means LastPass found no frame with a time, as rangeOfChoice reports it.
    if (!chosen) {
        services_.showMessage(MessageKind::Warning, title,
                              error.empty() ? QStringLiteral("%1 holds no frame with a receive time.").arg(path)
                                            : fromLocalPath(error));
        return nullptr;
    }
    range = *chosen;
    if (!archive->countFrames(range, counts, error)) {
        services_.showMessage(MessageKind::Warning, title, fromLocalPath(error));
        return nullptr;
    }
    std::int64_t total = 0;
    // Every entry of counts is summed, so frames of any counted entry make the range non-empty.
    for (const std::int64_t c : counts) total += c;
    if (total == 0) {
        services_.showMessage(MessageKind::Information, title,
                              QStringLiteral("%1 holds no frame of %2.").arg(path, rangeText(range)));
        return nullptr;
    }
    return archive;
}

// The range is opened and counted before commandStarted, so a failed or empty range emits nothing.
// The warnings come last, after the tabs already show what was read.
void ArchiveCommands::open(const ArchiveRangeChoice& choice) {
    archive::TimeRange range;
    std::array<std::int64_t, kTypeCount + 1> counts{};
    auto archive = openRange(choice, range, counts);
    if (!archive) return;
    const QString title = QString::fromLatin1(kApplicationTitle);
    const QString path = windowArchive_.path();
    std::string error;

    emit commandStarted();
    // What is loaded comes from the archive: it is not archived again.
    const FrameSinks sinks = std::exchange(state_.decoder.sinks(), {});
    RangeLoaded loaded;
    bool ok;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ok = loadNewestRecords(*archive, range, state_.decoder, loaded, error);
        QApplication::restoreOverrideCursor();
    }
    // Restored even when loading failed, so the next input is archived again.
    state_.decoder.sinks() = sinks;
    // Exports name their files after the archive, and never replace it.
    state_.inputPath = localPath(path);
    state_.noteFileRead(state_.inputPath);
    emit inputFilesChanged({path});

    // For example, with a capacity of 1000 and 1500 records of one type in the range, older is 500
    // and the notice below is shown.
    const std::int64_t older = loaded.notLoaded();
    QString status = QStringLiteral("Archive, %1: ").arg(rangeText(range));
    std::int64_t inTabs = 0;
    for (const int n : loaded.loaded) inTabs += n;
    status += QStringLiteral("%1 records in the tabs").arg(inTabs);
    if (older > 0) status += QStringLiteral(", %1 older records of the range not").arg(older);
    emit statusChanged(status, path);
    QStringList summary;
    for (const std::string& line : summaryLines(store_)) summary << QString::fromStdString(line);
    emit summaryLinesArrived(summary);
    // The reader stays open so charting and limit checks can read the whole range later. A load
    // that failed part way still keeps it.
    loaded_ = std::move(archive);
    loadedRange_ = range;
    loadedCounts_ = loaded;
    emit rangeLoaded();

    // A read failure's warning takes the place of the older-records notice.
    if (!ok) {
        services_.showMessage(MessageKind::Warning, title,
                              QStringLiteral("Not everything could be read:\n%1").arg(fromLocalPath(error)));
    } else if (older > 0) {
        services_.showMessage(MessageKind::Information, title,
                              QStringLiteral("The tabs hold the newest %1 records of each type of %2; "
                                             "%3 older records of the range are not in the tabs.")
                                  .arg(kHistoryCapacity)
                                  .arg(rangeText(range))
                                  .arg(older));
    }
}

// Closes the kept reader. After this, hasRange is false and both chartLoadedRange and
// checkLoadedRange fail with an error.
void ArchiveCommands::forgetRange() { loaded_.reset(); }

bool ArchiveCommands::chartLoadedRange(SlotIndex slot, int columns, archive::RangeChart& chart, std::string& error) {
    if (!loaded_) {
        error = "no range of the archive is loaded";
        return false;
    }
    // Charting reads the whole range from the archive, not the tabs, hence the wait cursor around
    // it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = archive::chartRange(*loaded_, loadedRange_, slot, columns, chart, error);
    QApplication::restoreOverrideCursor();
    return ok;
}

bool ArchiveCommands::checkLoadedRange(LimitChecker& checker, std::string& error) {
    if (!loaded_) {
        error = "no range of the archive is loaded";
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Limits are checked over every record of the range read from the archive, not only those in
    // the tabs.
    const bool ok = archive::checkRangeLimits(*loaded_, loadedRange_, checker, error);
    QApplication::restoreOverrideCursor();
    return ok;
}

// Per type, inRange minus loaded, narrowed to int. All entries are zero until a range has been
// loaded.
std::array<int, kTypeCount> ArchiveCommands::olderThanTheTabs() const {
    std::array<int, kTypeCount> older{};
    for (std::size_t t = 0; t < older.size(); ++t)
        older[t] = static_cast<int>(loadedCounts_.inRange[t] - loadedCounts_.loaded[t]);
    return older;
}

void ArchiveCommands::exportRangeToCsv() {
    const std::optional<ArchiveRangeChoice> choice = services_.chooseArchiveRange(QStringLiteral("Export Range to CSV"), last_);
    if (!choice) return;
    archive::TimeRange range;
    std::array<std::int64_t, kTypeCount + 1> counts{};
    const auto archive = openRange(*choice, range, counts);
    if (!archive) return;
    // The offered folder is that of the last input file. When there is none, or the input is the
    // archive itself, the home folder is offered instead.
    const QString folder = state_.inputPath.empty() || state_.inputPath == localPath(windowArchive_.path())
                               ? QDir::homePath()
                               : QFileInfo(fromLocalPath(state_.inputPath)).absolutePath();
    const QString stem = services_.chooseCsvStem(QDir(folder).filePath(QStringLiteral("archive-range")));
    if (stem.isEmpty()) return;

    // Neither the archive nor a file read is written over.
    std::vector<std::string> keep = state_.filesRead;
    // The archive is added by its own path, since it need not be among the files read.
    keep.push_back(localPath(windowArchive_.path()));
    std::vector<ExportResult> results;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        results = archive::writeRangeCsvFiles(*archive, range, counts, localPath(stem), separator_, keep,
                                              [this](const ExportResult& r) {
                                                  // Each file's result appears on the status line as
                                                  // soon as it is written.
                                                  emit statusChanged(fromLocalPath(r.statusText()), QString());
                                              });
        QApplication::restoreOverrideCursor();
    }
    QString failed;
    // Failed files are gathered into one warning, one line each, and the final status line is then
    // not shown.
    for (const ExportResult& r : results)
        if (!r.ok) failed += QLatin1Char('\n') + fromLocalPath(r.statusText());
    if (!failed.isEmpty()) {
        services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle),
                              QStringLiteral("Not every CSV file could be written:\n") + failed);
        return;
    }
    std::int64_t total = 0;
    // Only the entries of the frame types, looked up by typeNumber, go into the total.
    for (const FrameType t : kAllFrameTypes) total += counts[static_cast<std::size_t>(typeNumber(t))];
    emit statusChanged(QStringLiteral("Archive, %1: %2 records written to %3_type*.csv").arg(rangeText(range)).arg(total).arg(stem),
                       stem);
}

}  // namespace orvek::ui
