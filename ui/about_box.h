// The about box "Info": program name and version, beta mark, a word on the
// mission, the satellite picture and the warranty disclaimer.
#pragma once

#include <QDialog>
#include <QString>

namespace orvek::ui {

inline constexpr char kAboutVersionLine[] = "Version 0.4    (05 Jan 2019)";

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Where the window archives frames (WindowArchive::whereText), under
    // the version: a long path loses its middle, and the tool tip holds it all.
    void setArchiveText(const QString& text);

    static QString versionLine();
    static QString disclaimer();
    static QString missionText();
};

// Shows the one about box, modeless; raises it when it is open already.
// The box belongs to mainWindow (centred on it, closed with it) and is
// deleted when closed, so the next call builds it afresh. archiveText says
// where frames are archived.
void showAboutBox(QWidget* mainWindow, const QString& archiveText = QString());

// The open about box, or nullptr.
AboutBox* openAboutBox();

}  // namespace orvek::ui
