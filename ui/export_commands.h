// "Write TLM File" and "Write CSV File": the report of the records the value
// boxes show (taken from the store, as orvek-decode takes it) and the CSV
// files of the whole histories, next to the input file, each reported in the
// status box Text4.
#pragma once

#include <string>

#include "core/store.h"

class QLineEdit;

namespace orvek::ui {

class ParameterTabs;
class RecordBrowser;
class WindowServices;

class ExportCommands {
public:
    ExportCommands(TelemetryStore& store, ParameterTabs& tabs, const RecordBrowser& browser, QLineEdit* status,
                   std::string separator, WindowServices& services);

    void writeTlmFile();
    // Every file that could not be written is named in the status box and
    // in one message at the end.
    void writeCsvFiles();

private:
    void setStatus(const std::string& text);

    TelemetryStore& store_;
    ParameterTabs& tabs_;
    const RecordBrowser& browser_;
    QLineEdit* status_;
    std::string separator_;
    WindowServices& services_;
};

}  // namespace orvek::ui
