/*
 * Carries out the two export commands against the store of the open input. writeTlmFile builds the
 * value texts of the records at the browse position and writes one report; writeCsvFiles writes
 * the CSV files of the slot histories and gathers every failure. Both are refused with
 * kNoInputFile while no input path is set, and both report through setStatus, which emits the same
 * text as status and tool tip.
 */
#include "ui/export_commands.h"

#include "core/catalogue.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "ui/open_commands.h"
#include "ui/record_browser.h"
#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

ExportCommands::ExportCommands(const OpenState& state, const RecordBrowser& browser, std::string separator,
                               WindowServices& services, QObject* parent)
    : QObject(parent), state_(state), store_(state.store()), browser_(browser), separator_(std::move(separator)), services_(services) {}

void ExportCommands::writeTlmFile() {
    // Nothing has been read yet, so there is nothing to write: the status says so and no file is
    // touched.
    if (state_.inputPath.empty()) {
        setStatus(std::string(kNoInputFile));
        return;
    }
    // The records at the browse position, whole value texts (a value box may
    // show its value rounded to fit): the report orvek-decode --tlm writes.
    const SlotTexts texts = recordViewTexts(store_, browser_.browsePosition(), separator_);
    setStatus(writeTlmReport(state_.inputPath, storeCounts(store_), texts, state_.filesRead).statusText());
}

void ExportCommands::writeCsvFiles() {
    if (state_.inputPath.empty()) {
        setStatus(std::string(kNoInputFile));
        return;
    }
    std::array<std::string, kSlotCount> names;
    // Each slot's name from the catalogue, in slot order, for the CSV writer.
    for (SlotIndex s = 0; s < kSlotCount; ++s) names[static_cast<std::size_t>(s)] = std::string(slotName(s));
    // The callback sets the status as each file is written or refused, so the status box moves on
    // file by file; the returned results are checked afterwards.
    const std::vector<ExportResult> results = orvek::writeCsvFiles(
        state_.inputPath, store_, names, separator_, [this](const ExportResult& result) { setStatus(result.statusText()); },
        state_.filesRead);

    // A file written after a failed one must not leave the failure out of sight.
    std::string failed;
    // The failures follow this heading, one line each, after a blank line.
    QString message = QStringLiteral("Not every CSV file could be written:\n");
    for (const ExportResult& r : results) {
        if (r.ok) continue;
        if (!failed.empty()) failed += "; ";
        failed += r.statusText();
        message += QLatin1Char('\n') + fromLocalPath(r.statusText());
    }
    // With no failure, the last status set by the callback stays.
    if (failed.empty()) return;
    setStatus(failed);
    services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle), message);
}

void ExportCommands::setStatus(const std::string& text) {
    const QString s = fromLocalPath(text);
    emit statusChanged(s, s);
}

}  // namespace orvek::ui
