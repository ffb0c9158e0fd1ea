// The main window Form1: the menus, the client area of at least 808 x 751
// pixels (scrolled when the screen is smaller; the chart takes any room
// beyond it) with
// the tab set, the record browser, the status box and the screenshot button,
// and the places outside the client area that hold the file list List3, the
// file statistics label Label1 and slot 85's controls. Each part is a class
// of its own; the window puts them together and wires the menus.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "core/store.h"
#include "input/frame_log.h"
#include "input/open_command.h"
#include "input/settings_file.h"
#include "ui/screenshot.h"
#include "ui/window_services.h"

class QAction;
class QCheckBox;
class QMenu;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace orvek::ui {

class ArchiveCommands;
class ExportCommands;
class LiveCommands;
class ForwardCommands;
class OpenCommands;
class ParameterTabs;
class RecordBrowser;
class TrendChart;
class WindowArchive;
class WindowLimits;
class LimitsView;
class LimitsEditor;

// The client area's least size: the layout as drawn.
inline constexpr int kClientWidth = 808;   // 12120 twips
inline constexpr int kClientHeight = 751;  // 11265 twips
// PageUp and PageDown browse this many records.
inline constexpr int kBrowsePage = 10;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // separator: the decimal separator of the value texts and CSV cells.
    // services: what the window does outside itself; the real dialogs,
    // message boxes, program start and held-key probe when none is given.
    explicit MainWindow(std::string separator = ".", std::unique_ptr<WindowServices> services = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    TelemetryStore& store() { return *store_; }
    // What the open commands share: the decoder, the input path and the files read.
    const OpenState& openState() const { return *openState_; }
    // Where decoded frames go beside the histories.
    FrameSinks& frameSinks() { return openState_->decoder.sinks(); }
    ParameterTabs& parameterTabs() { return *parameterTabs_; }
    RecordBrowser& browser() { return *recordBrowser_; }
    OpenCommands& openCommands() { return *openCommands_; }
    LiveCommands& liveCommands() { return *liveCommands_; }
    ForwardCommands& forwardCommands() { return *forwardCommands_; }
    WindowServices& services() { return *services_; }
    WindowArchive& windowArchive() { return *archive_; }
    WindowLimits& windowLimits() { return *limits_; }
    // The Limits view (made at start, shown by Limits > Show Limits).
    LimitsView* limitsView() const { return limitsView_; }
    // Limits > Edit Limits: the editor filled from the limits in force, shown
    // without blocking; it stays the same dialog while it is open.
    LimitsEditor* openLimitsEditor();

    // Reads a limits file (empty: the user's default one, which may be
    // absent) and puts it in force. A file with errors is not used: the
    // limits in force stay, and a message lists the errors with their
    // line numbers. False in that case.
    bool loadLimits(const QString& path = {});
    // File > Reload Limits: the same file read again.
    bool reloadLimits();
    // Whether a new RED in a live session sounds (off unless chosen; remembered).
    bool limitSoundOn() const;
    // Shows a parameter's record: its tab, the parameter selected, the
    // browse position at the record.
    void browseToRecord(SlotIndex slot, int n);

    // Names, tool tips and units on the slot controls.
    void applyCatalogue();

    // conf.ini from the program's folder, else from the user's configuration
    // folder, over the defaults.
    void loadSettings();
    void loadSettings(const QString& programFolder, const QString& configFolder);
    const Settings& settings() const { return settings_; }
    // The text a screenshot's file name is appended to.
    QString screenshotFolder() const;
    bool screenshotButtonVisible() const { return settings_.screenshotVisible; }

    // Opens files as one command: "*.txt" as text dumps, others as KISS files.
    void openFiles(const QStringList& paths);
    // The same for paths as the system's bytes (the command line's).
    void openLocalFiles(const std::vector<std::string>& paths);

    QWidget* clientArea() const { return client_; }
    // The scroll area that shows the client area.
    QScrollArea* clientScroller() const { return scroller_; }
    TrendChart* trendChart() const { return trendChart_; }
    // Click of "S": the client area as a bitmap, then the converter.
    void takeScreenshot();
    QLineEdit* statusBox() const { return statusBox_; }         // Text4
    QPushButton* screenshotButton() const { return screenshotButton_; }  // Command1
    QListWidget* fileList() const { return fileList_; }      // List3

    // Places the window in the middle of its screen's available area.
    void centreOnScreen();
    // Makes the window fit the available area of a screen: no larger than it
    // (the client area then scrolls) and placed inside it, in its middle.
    void fitToScreen(const QRect& available);
    // At start-up: fitted to the available area, at the place where the
    // window was when the program last ended (kept inside the area), else
    // in its middle. From then on the place is remembered on exit.
    void placeOnScreen();
    void placeOnScreen(const QRect& available);
    // Where the remembered things are kept: a file for tests, else the
    // user's settings of this program (QSettings).
    void setSettingsFile(const QString& file);
    // Ends the program: every other top-level window closes as well.
    void exitProgram();

signals:
    void screenshotRequested();  // click of Command1 ("S")
    void infoRequested();        // the menu bar command "Info"

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildBrowseMenu(QMenu* menu);
    // "Go to record…": asks for a record number and browses to it.
    void askForRecord();
    void buildChart();
    void buildStatusRow();
    void buildOffscreenControls();
    // The window's size for the client area's least size.
    QSize naturalSize() const;
    // Controls that move or grow with the client area beyond its least size.
    struct Growing {
        QWidget* widget;
        QRect base;  // at the least size
        bool moveX, moveY, growWidth, growHeight;
    };
    void layOutGrowth();
    void wireInputCommands();
    // The parts' requests, carried out on the other parts.
    void beginInput();                                          // catalogue, empty value boxes
    void showInputFiles(const QStringList& paths);              // List3
    void showStatus(const QString& text, const QString& toolTip);  // Text4, forwarding's status after it
    void showStatusAlone(const QString& text, const QString& toolTip);  // Text4, without forwarding's
    void writeStatusBox();  // the box's only writer
    // Text5: lineCount lines joined by '\n', after droppedBefore that were let go.
    void appendFrameLog(const QString& lines, qsizetype lineCount, quint64 droppedBefore);
    // The same for a reader's lines (Latin-1), which Text5 takes.
    void appendFrameLogLines(std::vector<FrameLogLine>& lines, quint64 droppedBefore);
    void appendSummaryLines(const QStringList& lines);          // List1
    void showFileRead();  // the reader's last step: its slot selected, the browse position shown
    void showRangeLoaded();  // the same, at the newest record of the selected slot's type
    void drawSingleChart(SlotIndex slot);
    void drawTripleChart(SlotIndex first, SlotIndex second, SlotIndex third);
    void buildLimitsMenu(QMenu* menu);
    void wireLimits();
    // The outcome of a load: in force, or the errors shown.
    bool reportLimitsLoad(const QStringList& errors, bool used);
    // Transition lines into the frame log (Text5).
    void logLimitLines(const QStringList& lines);
    // After a file or range was read: every record checked and logged.
    void checkLoadedRecords();
    // Live: the new records checked; a new RED alerts.
    void checkLiveRecords();

    std::unique_ptr<TelemetryStore> store_;
    std::unique_ptr<OpenState> openState_;
    std::unique_ptr<WindowServices> services_;
    std::string separator_;
    Settings settings_;
    QString settingsFile_;
    bool rememberPlace_ = false;
    QWidget* client_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    std::vector<Growing> growing_;
    QWidget* offscreen_ = nullptr;
    ParameterTabs* parameterTabs_ = nullptr;
    RecordBrowser* recordBrowser_ = nullptr;
    TrendChart* trendChart_ = nullptr;
    OpenCommands* openCommands_ = nullptr;
    LiveCommands* liveCommands_ = nullptr;
    ForwardCommands* forwardCommands_ = nullptr;
    // The status box: the last status reported, then forwarding's unless
    // that status stands alone (an export's, a screenshot's).
    struct StatusLine {
        QString text;
        QString toolTip;
        bool withForwarding = true;
    };
    StatusLine status_;
    QString forwardStatus_;
    WindowArchive* archive_ = nullptr;
    ArchiveCommands* archiveCommands_ = nullptr;
    WindowLimits* limits_ = nullptr;
    LimitsView* limitsView_ = nullptr;
    LimitsEditor* limitsEditor_ = nullptr;
    QAction* limitSound_ = nullptr;
    QString lastRed_;  // the latest new RED of the live session, for the status box
    QCheckBox* wholeRangeBox_ = nullptr;
    ExportCommands* exportCommands_ = nullptr;
    QLineEdit* statusBox_ = nullptr;
    QPushButton* screenshotButton_ = nullptr;
    ScreenshotCommand* screenshotCommand_ = nullptr;
    QListWidget* fileList_ = nullptr;
    QLabel* fileStatistics_ = nullptr;
};

}  // namespace orvek::ui
