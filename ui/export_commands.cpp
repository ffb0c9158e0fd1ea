#include "ui/export_commands.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "ui/parameter_tabs.h"
#include "ui/window_settings.h"

namespace orvek::ui {

ExportCommands::ExportCommands(TelemetryStore& store, ParameterTabs& tabs, QLineEdit* status, std::string separator)
    : store_(store), tabs_(tabs), status_(status), separator_(std::move(separator)) {}

void ExportCommands::setStatus(const std::string& text) {
    const QString s = fromLocalPath(text);
    status_->setText(s);
    status_->setToolTip(s);
    status_->setCursorPosition(0);
}

void ExportCommands::writeTlmFile() {
    if (store_.inputPath.empty()) {
        setStatus(std::string(kNoInputFile));
        return;
    }
    // The report shows the window as it is: names, values and units are
    // taken from the controls, not from the store.
    SlotTexts texts;
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        texts.names[i] = tabs_.option(s)->text().toStdString();
        texts.values[i] = tabs_.valueBox(s)->text().toStdString();
        texts.units[i] = tabs_.unitLabel(s)->text().toStdString();
    }
    setStatus(writeTlmReport(store_.inputPath, storeCounts(store_), texts, store_.filesRead).statusText());
}

void ExportCommands::writeCsvFiles() {
    if (store_.inputPath.empty()) {
        setStatus(std::string(kNoInputFile));
        return;
    }
    std::array<std::string, kSlotCount> names;
    for (SlotIndex s = 0; s < kSlotCount; ++s) names[static_cast<std::size_t>(s)] = tabs_.option(s)->text().toStdString();
    orvek::writeCsvFiles(store_.inputPath, store_, names, separator_,
                  [this](const ExportResult& result) { setStatus(result.statusText()); });
}

}  // namespace orvek::ui
