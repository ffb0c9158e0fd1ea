// "Write TLM File" and "Write CSV File": the report of what the value boxes
// show and the CSV files of the whole histories, next to the input file,
// each reported in the status box Text4.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "core/store.h"

class QLineEdit;

namespace orvek::ui {

class ParameterTabs;

class ExportCommands {
public:
    ExportCommands(TelemetryStore& store, ParameterTabs& tabs, QLineEdit* status, std::string separator);

    void writeTlmFile();
    // Every file that could not be written is named in the status box and
    // in one message at the end.
    void writeCsvFiles();

    // The message about files that could not be written; by default a warning box.
    std::function<void(const QString& title, const QString& text)> showMessage;

private:
    void setStatus(const std::string& text);

    TelemetryStore& store_;
    ParameterTabs& tabs_;
    QLineEdit* status_;
    std::string separator_;
};

}  // namespace orvek::ui
