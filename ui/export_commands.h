// "Write TLM File" and "Write CSV File": the report of the records the value
// boxes show (taken from the store, as orvek-decode takes it) and the CSV
// files of the whole histories, next to the input file, each reported by
// statusChanged for the status box Text4.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "core/store.h"
#include "input/open_command.h"

namespace orvek::ui {

class RecordBrowser;
class WindowServices;

class ExportCommands : public QObject {
    Q_OBJECT
public:
    ExportCommands(const OpenState& state, const RecordBrowser& browser, std::string separator,
                   WindowServices& services, QObject* parent = nullptr);

    void writeTlmFile();
    // Every file that could not be written is named in the status and in
    // one message at the end.
    void writeCsvFiles();

signals:
    // Each file written or refused, in turn; the tool tip is the same text.
    void statusChanged(const QString& text, const QString& toolTip);

private:
    void setStatus(const std::string& text);

    const OpenState& state_;  // the input path and files read, which the exports need
    TelemetryStore& store_;
    const RecordBrowser& browser_;
    std::string separator_;
    WindowServices& services_;
};

}  // namespace orvek::ui
