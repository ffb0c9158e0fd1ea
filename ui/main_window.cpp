/*
 * Builds the program's main window and connects every command object to it. The window owns the
 * telemetry store and the open state built over it, and hands both, with the window services, by
 * reference to the open, live, archive, export, forwarding and limits objects. Each command then
 * reports back through signals. beginInput clears the previous input at each start,
 * showInputFiles, showStatus and the frame-log slots show progress, and showFileRead,
 * showRangeLoaded or the live recordsArrived bring the record browser and the limits up to date.
 * The constructor's order matters, because later steps use the widgets and commands built before
 * them, and the destructor removes the archive, forwarding and limits objects before the store
 * goes.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QRadioButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSettings>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeySequence>
#include <QMenu>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

#include <algorithm>

#include "core/catalogue.h"
#include "ui/control_names.h"
#include "ui/about_box.h"
#include "ui/archive_commands.h"
#include "ui/export_commands.h"
#include "ui/frame_log_view.h"
#include "ui/go_to_record.h"
#include "ui/forward_commands.h"
#include "ui/limits_editor.h"
#include "ui/limits_view.h"
#include "ui/live_commands.h"
#include "ui/open_commands.h"
#include "ui/parameter_tabs.h"
#include "ui/pictures.h"
#include "ui/reading_progress.h"
#include "ui/record_browser.h"
#include "ui/screen_fit.h"
#include "ui/screenshot.h"
#include "ui/trend_chart.h"
#include "ui/widget_support.h"
#include "ui/window_archive.h"
#include "ui/window_limits.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {

// Keeps only the URLs that name local files, so a drag of web links alone yields an empty list; a
// null mime object or one without URLs also yields an empty list, which both drag handlers take as
// nothing to open.
QStringList localFiles(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

// A browse step that stands for the last record.
constexpr int kLastRecord = std::numeric_limits<int>::max();

}  // namespace

// OpenState is built over the store, so the store must already exist; when no services are given,
// a default WindowServices object is made so services_ is never null.
MainWindow::MainWindow(std::string separator, std::unique_ptr<WindowServices> services, QWidget* parent)
    : QMainWindow(parent),
      store_(std::make_unique<TelemetryStore>()),
      openState_(std::make_unique<OpenState>(*store_)),
      services_(services ? std::move(services) : std::make_unique<WindowServices>()),
      separator_(std::move(separator)) {
    // Dialogs the services show are parented to this window.
    services_->setDialogParent(this);
    // Dialogs larger than a small screen are fitted to it when shown.
    new ScreenFit(this);
    // The control names give each widget and action a fixed object name by which it can be found.
    setObjectName(control::kWindow);
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // No maximise or minimise button; the border resizes the window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // dragEnterEvent and dropEvent decide which drops are taken.
    setAcceptDrops(true);

    // The client area never gets smaller than its layout; a window smaller
    // than that (a small screen) scrolls it.
    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(control::kScroller);
    scroller_->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget stretches the client to the viewport when the viewport is larger;
    // its minimum size makes scroll bars appear when the viewport is smaller.
    scroller_->setWidgetResizable(true);
    client_ = new QWidget;
    client_->setObjectName(control::kClientArea);
    // This least size is the base layout that layOutGrowth measures any extra width and height
    // against.
    client_->setMinimumSize(kClientWidth, kClientHeight);
    client_->setAutoFillBackground(true);
    QPalette pal = client_->palette();
    // The light grey only shows because autoFillBackground is set just above.
    pal.setColor(QPalette::Window, QColor(240, 240, 240));
    client_->setPalette(pal);
    scroller_->setWidget(client_);
    setCentralWidget(scroller_);

    // Controls that lie outside the client area and are never seen.
    offscreen_ = new QWidget(client_);
    offscreen_->setObjectName(control::kOffscreenArea);
    // fileStatistics_ and fileList_ live here: they receive text and items but are never
    // displayed.
    offscreen_->hide();

    // The tabs put their visible controls in the client area and their unseen ones in the
    // offscreen widget.
    parameterTabs_ = new ParameterTabs(client_, offscreen_);
    // The record browser works on the tabs, so the tabs must be built first.
    recordBrowser_ = new RecordBrowser(*store_, *parameterTabs_, *services_, client_, separator_);
    // buildStatusRow and buildOffscreenControls must run before wireInputCommands and grows(),
    // which use the status box, the screenshot button and the offscreen controls.
    buildStatusRow();
    buildOffscreenControls();

    openCommands_ = new OpenCommands(*openState_, *services_, this);
    liveCommands_ = new LiveCommands(*openState_, *services_, this);
    // Forwarding and the archive attach to the decoder's frame sinks, so they see every decoded
    // frame of files and live sessions.
    forwardCommands_ = new ForwardCommands(openState_->decoder.sinks(), *services_, this);
    archive_ = new WindowArchive(openState_->decoder.sinks(), *services_, this);
    archiveCommands_ = new ArchiveCommands(*openState_, *archive_, *services_, separator_, this);
    // The limits also take the open state's files-read record and the same sinks.
    limits_ = new WindowLimits(*store_, openState_->decoder.sinks(), openState_->filesRead, separator_, this);
    // The input wiring needs all the commands above, and it writes the first status into
    // statusBox_.
    wireInputCommands();
    exportCommands_ = new ExportCommands(*openState_, *recordBrowser_, separator_, *services_, this);
    // An export's status replaces the box's text as it stands, without the
    // forwarding status the input commands' texts carry.
    connect(exportCommands_, &ExportCommands::statusChanged, this, &MainWindow::showStatusAlone);

    // The option group's id is the slot index, so a click on a radio button selects that slot in
    // the browser.
    connect(parameterTabs_->optionGroup(), &QButtonGroup::idClicked, this, [this](int slot) { recordBrowser_->selectSlot(slot); });
    // buildChart creates trendChart_ and wholeRangeBox_, which grows() records below.
    buildChart();
    // The menus connect to the archive, forwarding and live commands, and create limitSound_.
    buildMenus();
    wireLimits();
    screenshotCommand_ = new ScreenshotCommand(*services_, this);
    // A screenshot's status, like an export's, stands alone; it has no tooltip.
    connect(screenshotCommand_, &ScreenshotCommand::statusChanged, this,
            [this](const QString& text) { showStatusAlone(text, QString()); });
    // The "S" button emits screenshotRequested, which ends here.
    connect(this, &MainWindow::screenshotRequested, this, &MainWindow::takeScreenshot);
    connect(this, &MainWindow::infoRequested, this, [this] { showAboutBox(this, archive_->whereText()); });
    setWindowIcon(programIcon());

    // Beyond its least size the client area gives the room to the chart; the
    // status row stays at the bottom, the record browser at the right.
    auto grows = [this](QWidget* w, bool moveX, bool moveY, bool growWidth, bool growHeight) {
        // Each widget's current geometry is stored as its base, so this must run after every
        // control has its final place; layOutGrowth shifts and stretches from these bases.
        growing_.push_back({w, w->geometry(), moveX, moveY, growWidth, growHeight});
    };
    grows(recordBrowser_->chartFrame(), false, false, true, true);
    grows(trendChart_, false, false, true, true);
    // Widgets marked to move on both axes keep their distance from the bottom-right corner without
    // changing size.
    grows(recordBrowser_->barChartBox(), true, true, false, false);
    grows(wholeRangeBox_, true, true, false, false);
    // The screenshot button only moves down; the status box below moves down and also widens.
    grows(screenshotButton_, false, true, false, false);
    grows(statusBox_, false, true, true, false);
    grows(recordBrowser_->recordIndicator(), true, true, false, false);
    grows(recordBrowser_->scrollBar(), true, true, false, false);
    // The client's Resize events reach eventFilter, which lays out the growth again.
    client_->installEventFilter(this);
    // Starts at the client's least size plus the menu bar, so no scrolling is needed at first.
    resize(naturalSize());

    applyCatalogue();
    // The image folder defaults to the standard screenshot folder; loadSettings later replaces the
    // whole settings object.
    Settings defaults;
    defaults.imageFolder = localPath(defaultScreenshotFolder());
    settings_ = defaults;
}

// Deleting a QObject child removes it from its parent's child list, so Qt's own cleanup of the
// window's children does not delete these a second time.
MainWindow::~MainWindow() {
    // The archive writes what it gathered and lets go of the store while the
    // store is still there: as a child it would go only after it.
    delete archive_;
    // Nulling the pointer makes any use of it during later teardown clearly invalid.
    archive_ = nullptr;
    // Forwarding too: it lets go of the store and keeps what is unsent.
    delete forwardCommands_;
    forwardCommands_ = nullptr;
    // The limits are one of the decoder's frame sinks in a live session.
    delete limitsEditor_;
    delete limitsView_;
    delete limits_;
}

void MainWindow::applyCatalogue() { parameterTabs_->applyCatalogue(); }

// Reads the settings from the program's own folder and the user's configuration folder.
void MainWindow::loadSettings() { loadSettings(QCoreApplication::applicationDirPath(), userConfigFolder()); }

void MainWindow::loadSettings(const QString& programFolder, const QString& configFolder) {
    // Only the settings part of the load result is kept; it replaces every field, including the
    // default image folder set in the constructor.
    settings_ = orvek::ui::loadSettings(programFolder, configFolder).settings;
    screenshotButton_->setVisible(settings_.screenshotVisible);
}

QString MainWindow::screenshotFolder() const { return fromLocalPath(settings_.imageFolder); }

// An open command first ends any live session; disconnectFromServer does nothing when none runs.
void MainWindow::openFiles(const QStringList& paths) {
    liveCommands_->disconnectFromServer();
    openCommands_->openPaths(paths);
}

void MainWindow::openLocalFiles(const std::vector<std::string>& paths) {
    liveCommands_->disconnectFromServer();
    openCommands_->openLocalPaths(paths);
}

// The request carries the client area to picture, the "B" box, the "S" button, the target folder,
// and the input path that the picture is named after.
void MainWindow::takeScreenshot() {
    ScreenshotRequest request;
    request.clientArea = client_;
    request.chartCheckBox = recordBrowser_->barChartBox();
    request.screenshotButton = screenshotButton_;
    request.folderText = screenshotFolder();
    request.inputPath = fromLocalPath(openState_->inputPath);
    screenshotCommand_->take(request);
}

// Uses the window's screen, or else the primary screen; with no screen at all nothing happens.
void MainWindow::centreOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) fitToScreen(wholePixelArea(s->availableGeometry(), s->devicePixelRatio()));
}

// Sizes the window to its natural size, or less when the area is smaller, and centres the whole
// framed window in the area; an empty area changes nothing.
void MainWindow::fitToScreen(const QRect& available) {
    if (available.isEmpty()) return;
    // What the window system adds around the window, once it is known.
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    // The frame margins are the differences between the outer and inner rectangles on each side.
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // Before it is first shown a window has no frame yet: leave room for one.
    if (!isVisible() && frame.isNull())
        frame = QMargins(kAssumedFrameWidth / 2, kAssumedFrameHeight - kAssumedFrameWidth / 2, kAssumedFrameWidth / 2,
                         kAssumedFrameWidth / 2);
    // The inner size is clipped to the area less the frame, so the framed window fits the area.
    const QSize size = naturalSize().boundedTo(available.size().shrunkBy(frame));
    resize(size);
    QRect placed(QPoint(0, 0), size.grownBy(frame));
    // For example, in an area from 0,0 of 1024×768 an 800×600 outer window is centred with its top
    // left at 112,84; the two max calls keep the top left inside the area when the window is
    // larger than it.
    placed.moveCenter(available.center());
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    move(placed.topLeft());
}

void MainWindow::placeOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) placeOnScreen(wholePixelArea(s->availableGeometry(), s->devicePixelRatio()));
}

// After fitting, the window restores the position saved at the last close, if there is one, and
// marks that closeEvent should save the position again.
void MainWindow::placeOnScreen(const QRect& available) {
    fitToScreen(available);
    rememberPlace_ = true;
    const auto settings = rememberedSettings(settingsFile_);
    const QVariant saved = settings->value(QStringLiteral("window/position"));
    if (!saved.canConvert<QPoint>() || available.isEmpty()) return;
    // The screens may have changed since: the whole window stays inside.
    const QPoint p = saved.toPoint();
    const QSize outer = frameGeometry().size();
    // The upper bound is the last x at which the whole frame still fits; max keeps it at or above
    // the left edge so std::clamp never gets a bound pair in the wrong order. Example: area right
    // edge 1919, outer width 1000, saved x 1500 gives upper bound 920, so x becomes 920.
    const int x = std::clamp(p.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width()));
    const int y = std::clamp(p.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    move(x, y);
}

// Passes the settings file to every object that keeps remembered settings, then rereads the
// limit-sound tick from the new file.
void MainWindow::setSettingsFile(const QString& file) {
    settingsFile_ = file;
    liveCommands_->settingsFile = file;
    forwardCommands_->settingsFile = file;
    services_->setSettingsFile(file);
    archive_->setSettingsFile(file);
    // With signals blocked, setting the tick does not fire toggled, which would write the value
    // straight back into the file.
    const QSignalBlocker quiet(limitSound_);
    limitSound_->setChecked(rememberedSettings(settingsFile_)->value(QStringLiteral("limits/sound"), false).toBool());
}

// close() runs closeEvent, which saves the place and closes the other windows; quit ends the event
// loop.
void MainWindow::exitProgram() {
    close();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close box ends the program without a question, like "Exit", and
    // takes every other window of the program with it.
    event->accept();
    // A file being read stops at its next piece.
    if (ReadingProgress* reading = openCommands_->readingProgress()) reading->cancel();
    // Ends the archive's current frame run before the program quits.
    archive_->endFrames();
    // The position is saved only once placeOnScreen has run.
    if (rememberPlace_) {
        rememberedSettings(settingsFile_)->setValue(QStringLiteral("window/position"), pos());
    }
    // Skips this window, which is already closing, and windows already hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isWindow() && w->isVisible()) w->close();
    QCoreApplication::quit();
}

// The event is still passed on, so the client's resize goes ahead as usual.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) layOutGrowth();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // The drop is offered only for local files and only while no open command is busy.
    if (!localFiles(event->mimeData()).isEmpty() && !openCommands_->busy()) event->acceptProposedAction();
}

// Drops without a local file are ignored; openFiles ends a live session before opening.
void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    openFiles(paths);
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(control::kMenuBar);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(control::kFileMenu);
    QAction* openText = file->addAction(QStringLiteral("Open &Text File (gr-satellies)"));
    openText->setObjectName(control::kOpenText);
    QAction* openKiss = file->addAction(QStringLiteral("Open &KISS File"));
    openKiss->setObjectName(control::kOpenKiss);
    openKiss->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* openOther = file->addAction(QStringLiteral("Open &SatNOGS / Other File\u2026"));
    openOther->setObjectName(control::kOpenOther);
    QAction* openArchive = file->addAction(QStringLiteral("Open from &Archive\u2026"));
    openArchive->setObjectName(control::kOpenArchive);
    QAction* exportRange = file->addAction(QStringLiteral("&Export Range to CSV\u2026"));
    exportRange->setObjectName(control::kExportRange);
    QAction* connectLive = file->addAction(QStringLiteral("&Connect to KISS Server\u2026"));
    connectLive->setObjectName(control::kConnectKiss);
    QAction* disconnectLive = file->addAction(QStringLiteral("&Disconnect"));
    disconnectLive->setObjectName(control::kDisconnect);
    // Stays disabled until runningChanged(true) from the live commands enables it below.
    disconnectLive->setEnabled(false);
    file->addSeparator();
    QAction* archiveFrames = file->addAction(QStringLiteral("&Archive Every Frame"));
    archiveFrames->setObjectName(control::kArchiveFrames);
    archiveFrames->setCheckable(true);
    archiveFrames->setChecked(archive_->enabled());
    // The whereChanged handler re-ticks the action with signals blocked, so syncing it does not
    // call setEnabled again.
    connect(archiveFrames, &QAction::toggled, archive_, &WindowArchive::setEnabled);
    connect(archive_, &WindowArchive::whereChanged, archiveFrames, [this, archiveFrames] {
        const QSignalBlocker quiet(archiveFrames);
        archiveFrames->setChecked(archive_->enabled());
    });
    QAction* archivePlace = file->addAction(QStringLiteral("Archive &Location\u2026"));
    archivePlace->setObjectName(control::kArchiveLocation);
    connect(archivePlace, &QAction::triggered, archive_, [this] {
        const QString chosen = services_->chooseArchiveFile(archive_->path());
        // A cancelled choice is empty and changes nothing; choosing the default path is passed on
        // as an empty path.
        if (!chosen.isEmpty()) archive_->setPath(chosen == defaultArchivePath() ? QString() : chosen);
    });
    QAction* sharedArchive = file->addAction(QStringLiteral("S&hared Archive\u2026"));
    sharedArchive->setObjectName(control::kSharedArchive);
    connect(sharedArchive, &QAction::triggered, archive_, [this] {
        // A cancelled dialog returns nullopt and leaves the station and location as they were.
        const auto chosen = services_->chooseSharedArchive({archive_->sharedLocation(), archive_->stationName()});
        if (!chosen) return;
        archive_->setStationName(chosen->station);
        archive_->setSharedLocation(chosen->location);
    });
    QAction* forwarding = file->addAction(QStringLiteral("&Forwarding to SatNOGS DB\u2026"));
    forwarding->setObjectName(control::kForwarding);
    connect(forwarding, &QAction::triggered, forwardCommands_, &ForwardCommands::configure);
    file->addSeparator();
    QAction* reloadLimits = file->addAction(QStringLiteral("&Reload Limits"));
    reloadLimits->setObjectName(control::kReloadLimits);
    reloadLimits->setToolTip(QStringLiteral("Reads the limits file again"));
    // The local action is also named reloadLimits, so this-> is needed to reach the member
    // function.
    connect(reloadLimits, &QAction::triggered, this, [this] { this->reloadLimits(); });
    file->addSeparator();
    QAction* exitAction = file->addAction(QStringLiteral("E&xit"));
    exitAction->setObjectName(control::kExit);
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* tlm = bar->addMenu(QStringLiteral("&TLM File"));
    tlm->setObjectName(control::kSettingsMenu);
    QAction* csv = tlm->addAction(QStringLiteral("Write &CSV File"));
    csv->setObjectName(control::kWriteCsv);
    QAction* report = tlm->addAction(QStringLiteral("Write T&LM File"));
    report->setObjectName(control::kWriteTlm);

    buildBrowseMenu(bar->addMenu(QStringLiteral("&Browse")));
    buildLimitsMenu(bar->addMenu(QStringLiteral("&Limits")));

    QAction* info = bar->addAction(QStringLiteral("&Info"));
    info->setObjectName(control::kInfo);

    // An open command ends a live session first.
    connect(openText, &QAction::triggered, liveCommands_, &LiveCommands::disconnectFromServer);
    connect(openKiss, &QAction::triggered, liveCommands_, &LiveCommands::disconnectFromServer);
    connect(openOther, &QAction::triggered, liveCommands_, &LiveCommands::disconnectFromServer);
    connect(connectLive, &QAction::triggered, liveCommands_, &LiveCommands::connectToServer);
    connect(disconnectLive, &QAction::triggered, liveCommands_, &LiveCommands::disconnectFromServer);
    connect(liveCommands_, &LiveCommands::runningChanged, disconnectLive, &QAction::setEnabled);
    // These are connected after the disconnect slots for the same actions, and Qt calls slots in
    // the order they were connected, so the session ends before the open dialog appears.
    connect(openText, &QAction::triggered, openCommands_, &OpenCommands::openTextFiles);
    connect(openKiss, &QAction::triggered, openCommands_, &OpenCommands::openKissFiles);
    connect(openOther, &QAction::triggered, openCommands_, &OpenCommands::openOtherFiles);
    // When an open command is busy the archive command is ignored; otherwise the live session ends
    // first.
    connect(openArchive, &QAction::triggered, this, [this] {
        if (openCommands_->busy()) return;
        liveCommands_->disconnectFromServer();
        archiveCommands_->openFromArchive();
    });
    connect(exportRange, &QAction::triggered, archiveCommands_, &ArchiveCommands::exportRangeToCsv);
    connect(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    // The lambdas discard whatever the export calls return.
    connect(csv, &QAction::triggered, this, [this] { exportCommands_->writeCsvFiles(); });
    connect(report, &QAction::triggered, this, [this] { exportCommands_->writeTlmFile(); });
    // infoRequested is connected in the constructor to the about box.
    connect(info, &QAction::triggered, this, &MainWindow::infoRequested);
}

// Builds "Go to record…" and six keyed steps; each step is a relative move except first and last.
void MainWindow::buildBrowseMenu(QMenu* menu) {
    menu->setObjectName(control::kBrowseMenu);
    QAction* goTo = menu->addAction(QStringLiteral("&Go to record\u2026"));
    goTo->setObjectName(control::kGoToRecord);
    goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goTo, &QAction::triggered, this, &MainWindow::askForRecord);
    menu->addSeparator();
    // The keys browse from anywhere in the window; a text box that takes
    // them (the frame log, a line edit with focus) keeps them.
    const struct {
        const char* name;
        const char* caption;
        Qt::Key key;
        int step;  // records on; 0: the first, kLastRecord: the last
    } keys[] = {
        {control::kBrowsePrevious, "&Previous Record", Qt::Key_Left, -1},
        {control::kBrowseNext, "&Next Record", Qt::Key_Right, 1},
        {control::kBrowsePageBack, "&Back %1 Records", Qt::Key_PageUp, -kBrowsePage},
        {control::kBrowsePageOn, "&On %1 Records", Qt::Key_PageDown, kBrowsePage},
        {control::kBrowseFirst, "&First Record", Qt::Key_Home, 0},
        {control::kBrowseLast, "&Last Record", Qt::Key_End, kLastRecord},
    };
    for (const auto& k : keys) {
        QString caption = QString::fromLatin1(k.caption);
        // The page captions take the page size, so the menu text follows kBrowsePage.
        if (caption.contains(QLatin1String("%1"))) caption = caption.arg(kBrowsePage);
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(k.name));
        a->setShortcut(QKeySequence(k.key));
        // The step is copied so each lambda keeps its own value.
        const int step = k.step;
        connect(a, &QAction::triggered, this, [this, step] {
            // Record numbers start at 1; kLastRecord is never added to the position, so its
            // maximum int value cannot overflow, and the scroll bar's maximum stands for the last
            // record.
            if (step == 0) recordBrowser_->browseTo(1);
            else if (step == kLastRecord) recordBrowser_->browseTo(recordBrowser_->scrollBar()->maximum());
            else recordBrowser_->browseTo(recordBrowser_->browsePosition() + step);
        });
    }
}

// The dialog opens at the current record; its upper bound is at least 1 even when the scroll bar's
// maximum is 0 and nothing is loaded.
void MainWindow::askForRecord() {
    const int last = recordBrowser_->scrollBar()->maximum();
    GoToRecordDialog dialog(this, recordBrowser_->browsePosition(), std::max(1, last));
    if (dialog.exec() == QDialog::Accepted) recordBrowser_->browseTo(dialog.record());
}

// Creates the trend chart in the browser's chart frame, links chart clicks and browsing both ways,
// and adds the "Whole range" box next to "B".
void MainWindow::buildChart() {
    trendChart_ = new TrendChart(*store_, separator_);
    recordBrowser_->setChartWidget(trendChart_);
    connect(recordBrowser_, &RecordBrowser::singleChartWanted, this, &MainWindow::drawSingleChart);
    connect(recordBrowser_, &RecordBrowser::tripleChartWanted, this, &MainWindow::drawTripleChart);
    // A click on a point browses to its record; the chart marks the record in view.
    connect(trendChart_, &TrendChart::recordClicked, recordBrowser_, &RecordBrowser::browseTo);
    connect(recordBrowser_, &RecordBrowser::recordInView, trendChart_, &TrendChart::setMarkedRecord);
    // Marks the current record at once instead of waiting for the first recordInView.
    trendChart_->setMarkedRecord(recordBrowser_->browsePosition());
    // "B" redraws the single chart of the selected slot, whatever was shown.
    connect(recordBrowser_, &RecordBrowser::barChartBoxClicked, this,
            [this] { drawSingleChart(recordBrowser_->selectedSlot()); });

    // Left of "B", in the chart frame's corner: the whole range loaded from the archive.
    QCheckBox* bars = recordBrowser_->barChartBox();
    // Sits 4 px left of "B", at the same height and with the same font, and is as wide as its own
    // size hint.
    wholeRangeBox_ = new QCheckBox(QStringLiteral("Whole range"), recordBrowser_->chartFrame());
    wholeRangeBox_->setObjectName(control::kWholeRangeBox);
    wholeRangeBox_->setToolTip(QStringLiteral("Whole range: the selected parameter over every record of the range "
                                              "opened from the archive, not only the records in the tabs"));
    wholeRangeBox_->setFont(bars->font());
    const QSize hint = wholeRangeBox_->sizeHint();
    wholeRangeBox_->setGeometry(bars->x() - hint.width() - 4, bars->y(), hint.width(), bars->height());
    // Stays disabled until showRangeLoaded; beginInput disables and unticks it again.
    wholeRangeBox_->setEnabled(false);
    // Raised so it sits above the chart frame's other children.
    wholeRangeBox_->raise();
    // clicked fires only on user clicks, not on setChecked, so unticking in code does not redraw.
    connect(wholeRangeBox_, &QCheckBox::clicked, this, [this] { drawSingleChart(recordBrowser_->selectedSlot()); });
}

// Both controls get their places through twips(); the status box is read-only with grey text on
// the window's grey.
void MainWindow::buildStatusRow() {
    screenshotButton_ = new QPushButton(QStringLiteral("S"), client_);
    screenshotButton_->setObjectName(control::kScreenshotButton);
    screenshotButton_->setToolTip(QStringLiteral("Screenshot: the window as a picture named after the input file"));
    screenshotButton_->setGeometry(twips(120), twips(10800), twips(495), twips(315));
    connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::screenshotRequested);

    statusBox_ = new QLineEdit(client_);
    statusBox_->setObjectName(control::kStatusBox);
    statusBox_->setReadOnly(true);
    statusBox_->setGeometry(twips(720), twips(10800), twips(8535), twips(285));
    QPalette pal = statusBox_->palette();
    pal.setColor(QPalette::Text, QColor(128, 128, 128));
    pal.setColor(QPalette::Base, QColor(240, 240, 240));
    statusBox_->setPalette(pal);
}

void MainWindow::buildOffscreenControls() {
    // The placeholder text is replaced by fileStatisticsChanged.
    fileStatistics_ = new QLabel(QStringLiteral("Label1"), offscreen_);
    fileStatistics_->setObjectName(control::kFileStatistics);
    fileStatistics_->setGeometry(twips(120), twips(12960), twips(9015), twips(375));

    fileList_ = new QListWidget(offscreen_);
    fileList_->setObjectName(control::kFileList);
    fileList_->setGeometry(twips(12960), twips(360), twips(6855), twips(2010));
}

// The window's natural size is the client's least size plus the menu bar; the window frame is not
// included.
QSize MainWindow::naturalSize() const {
    return {kClientWidth, kClientHeight + menuBar()->sizeHint().height()};
}

// Extra room is clamped at 0, so a client smaller than its least size keeps the base layout.
// Example: a client 200 px wider and 100 px taller than its least size moves a corner widget by
// 200,100 and grows the chart by 200×100.
void MainWindow::layOutGrowth() {
    const int dx = std::max(0, client_->width() - kClientWidth);
    const int dy = std::max(0, client_->height() - kClientHeight);
    for (const Growing& g : growing_) {
        QRect r = g.base;
        r.translate(g.moveX ? dx : 0, g.moveY ? dy : 0);
        r.setSize(r.size() + QSize(g.growWidth ? dx : 0, g.growHeight ? dy : 0));
        // Geometry is set only when it changes, which avoids needless moves on every resize.
        if (g.widget->geometry() != r) g.widget->setGeometry(r);
    }
}

void MainWindow::wireInputCommands() {
    // Every frame read or received goes to the archive as well.
    connect(openCommands_, &OpenCommands::commandStarted, archive_, [this] { archive_->beginFrames(); });
    connect(openCommands_, &OpenCommands::commandFinished, archive_, &WindowArchive::endFrames);
    connect(liveCommands_, &LiveCommands::sessionStarting, archive_, [this] {
        // With several servers the session names each frame's in the input path.
        const HostPort& server = liveCommands_->server();
        // The second argument is true for live sessions, unlike the open commands' beginFrames
        // call; with one server the input path is "live:" followed by host and port.
        archive_->beginFrames(liveCommands_->servers().size() > 1
                                  ? std::string()
                                  : localPath(QStringLiteral("live:%1:%2").arg(server.host).arg(server.port)),
                              true);
    });
    connect(liveCommands_, &LiveCommands::runningChanged, archive_, [this](bool running) {
        // The end of a session ends the archive's frame run, as commandFinished does for files.
        if (!running) archive_->endFrames();
    });
    // Live frames go to SatNOGS DB when forwarding is on; frames read from
    // files only when it is asked for.
    connect(liveCommands_, &LiveCommands::runningChanged, forwardCommands_, &ForwardCommands::liveSessionRunning);
    connect(openCommands_, &OpenCommands::commandStarted, forwardCommands_, [this] { forwardCommands_->openCommandRunning(true); });
    connect(openCommands_, &OpenCommands::commandFinished, forwardCommands_, [this] { forwardCommands_->openCommandRunning(false); });
    // The forwarding status is kept apart and added to the input commands' status by
    // writeStatusBox.
    connect(forwardCommands_, &ForwardCommands::statusChanged, this, [this](const QString& text) {
        forwardStatus_ = text;
        writeStatusBox();
    });
    // The status box says where frames go at start and whenever that changes.
    connect(archive_, &WindowArchive::whereChanged, this,
            [this](const QString& text) { showStatus(text, archive_->path()); });
    // Shows where frames go as soon as the window is built.
    showStatus(archive_->whereText(), archive_->path());

    // Every file, archive or live start goes through beginInput, so the previous input's state is
    // cleared.
    connect(openCommands_, &OpenCommands::commandStarted, this, &MainWindow::beginInput);
    connect(openCommands_, &OpenCommands::inputFilesChanged, this, &MainWindow::showInputFiles);
    connect(openCommands_, &OpenCommands::statusChanged, this, &MainWindow::showStatus);
    connect(openCommands_, &OpenCommands::frameLogLinesArrived, this, &MainWindow::appendFrameLogLines);
    connect(openCommands_, &OpenCommands::frameLogArrived, this, &MainWindow::appendFrameLog);
    // The scroll-back of the frame-log view is passed to the open commands.
    connect(parameterTabs_->frameLogView(), &FrameLogView::scrollBackChanged, openCommands_,
            &OpenCommands::setFrameLogScrollBack);
    connect(openCommands_, &OpenCommands::fileStatisticsChanged, fileStatistics_, &QLabel::setText);
    connect(openCommands_, &OpenCommands::fileRead, this, &MainWindow::showFileRead);
    connect(openCommands_, &OpenCommands::summaryLinesArrived, this, &MainWindow::appendSummaryLines);

    connect(archiveCommands_, &ArchiveCommands::commandStarted, this, &MainWindow::beginInput);
    connect(archiveCommands_, &ArchiveCommands::inputFilesChanged, this, &MainWindow::showInputFiles);
    connect(archiveCommands_, &ArchiveCommands::statusChanged, this, &MainWindow::showStatus);
    connect(archiveCommands_, &ArchiveCommands::summaryLinesArrived, this, &MainWindow::appendSummaryLines);
    connect(archiveCommands_, &ArchiveCommands::rangeLoaded, this, &MainWindow::showRangeLoaded);

    connect(liveCommands_, &LiveCommands::sessionStarting, this, &MainWindow::beginInput);
    connect(liveCommands_, &LiveCommands::inputFilesChanged, this, &MainWindow::showInputFiles);
    // Selecting the current slot again shows the selection after the catalogue has been reapplied.
    connect(liveCommands_, &LiveCommands::sessionStarted, this,
            [this] { recordBrowser_->selectSlot(recordBrowser_->selectedSlot()); });
    connect(liveCommands_, &LiveCommands::statusChanged, this, &MainWindow::showStatus);
    connect(liveCommands_, &LiveCommands::frameLogArrived, this, &MainWindow::appendFrameLog);
    // The browser gets the counts of the last refresh, so it knows which records are new.
    connect(liveCommands_, &LiveCommands::recordsArrived, recordBrowser_, &RecordBrowser::showNewRecords);
    connect(liveCommands_, &LiveCommands::summaryLinesArrived, this, &MainWindow::appendSummaryLines);
}

// Clears everything tied to the previous input: the archive range, the "Whole range" box, the
// value boxes, the browser's limit states, the limit results and the last RED line.
void MainWindow::beginInput() {
    // Whatever comes now is no range of the archive: back to the records in the tabs.
    archiveCommands_->forgetRange();
    wholeRangeBox_->setChecked(false);
    wholeRangeBox_->setEnabled(false);
    parameterTabs_->applyCatalogue();
    recordBrowser_->clearLimitStates();
    parameterTabs_->clearValueBoxes();
    limits_->forget();
    // Without this, the next live refresh would still append the old RED line to the status.
    lastRed_.clear();
}

void MainWindow::showInputFiles(const QStringList& paths) {
    fileList_->clear();
    fileList_->addItems(paths);
}

// showStatus lets the forwarding status be appended; showStatusAlone does not.
void MainWindow::showStatus(const QString& text, const QString& toolTip) {
    status_ = {text, toolTip, true};
    writeStatusBox();
}

void MainWindow::showStatusAlone(const QString& text, const QString& toolTip) {
    status_ = {text, toolTip, false};
    writeStatusBox();
}

// For a text A and a forwarding status B the box reads "A | B"; with an empty B, or when
// withForwarding is off, it shows A alone. The cursor goes to 0 so the start of a long text is
// visible.
void MainWindow::writeStatusBox() {
    const bool forwarding = status_.withForwarding && !forwardStatus_.isEmpty();
    statusBox_->setText(forwarding ? status_.text + QStringLiteral(" | ") + forwardStatus_ : status_.text);
    statusBox_->setToolTip(status_.toolTip);
    statusBox_->setCursorPosition(0);
}

void MainWindow::appendFrameLog(const QString& lines, qsizetype lineCount, quint64 droppedBefore) {
    parameterTabs_->frameLogView()->appendLines(lines, lineCount, droppedBefore);
}

// The lines are moved out of the caller's vector, which is left moved-from.
void MainWindow::appendFrameLogLines(std::vector<FrameLogLine>& lines, quint64 droppedBefore) {
    parameterTabs_->frameLogView()->appendReaderLines(std::move(lines), droppedBefore);
}

void MainWindow::appendSummaryLines(const QStringList& lines) {
    parameterTabs_->summaryList()->addItems(lines);
    // Scrolling keeps the newest summary line in view.
    parameterTabs_->summaryList()->scrollToBottom();
}

// Checks every loaded record against the limits, then selects the slot chosen after reading, both
// in the browser and on its radio button, and shows the record in view.
void MainWindow::showFileRead() {
    checkLoadedRecords();
    recordBrowser_->selectSlot(kSlotSelectedAfterReading);
    parameterTabs_->option(kSlotSelectedAfterReading)->setChecked(true);
    recordBrowser_->showBrowsePosition();
}

void MainWindow::showRangeLoaded() {
    wholeRangeBox_->setEnabled(true);
    // Limits check every record of the range, not only those in the tabs.
    limits_->setRange(
        [this](LimitChecker& checker) {
            std::string error;
            if (archiveCommands_->checkLoadedRange(checker, error)) return true;
            showStatus(QStringLiteral("limits: the range could not be read (%1); the records in the tabs are checked")
                           .arg(fromLocalPath(error)),
                       QString());
            return false;
        },
        archiveCommands_->olderThanTheTabs());
    showFileRead();
    // Slots with no frame type give nullopt; otherwise the view moves to the last record of that
    // type.
    if (const std::optional<FrameType> type = typeOfSlot(recordBrowser_->selectedSlot()))
        recordBrowser_->browseTo(store_->count(*type));
}

// Limit lines are drawn only for an enabled limit; the four bounds run red low, yellow low, yellow
// high, red high, and any bound that is not finite is left out.
void MainWindow::drawSingleChart(SlotIndex slot) {
    QList<TrendChart::LimitLine> lines;
    if (const ParameterLimits* l = limits_->limits().find(slot); l && l->enabled) {
        const double values[4] = {l->redLow, l->yellowLow, l->yellowHigh, l->redHigh};
        for (int i = 0; i < 4; ++i)
            if (std::isfinite(values[i]))
                lines.append({QString::fromLatin1(kLimitNames[static_cast<std::size_t>(i)].data(),
                                                  static_cast<qsizetype>(kLimitNames[static_cast<std::size_t>(i)].size())),
                              values[i], i == 0 || i == 3 ? QColor(220, 0, 0) : QColor(230, 170, 0)});
    }
    trendChart_->setLimitLines(lines);
    // When the whole-range chart fails, a warning is shown, the box is unticked, and the normal
    // chart is drawn instead.
    if (wholeRangeBox_->isChecked() && archiveCommands_->hasRange()) {
        archive::RangeChart range;
        std::string error;
        if (archiveCommands_->chartLoadedRange(slot, trendChart_->plotColumns(), range, error)) {
            trendChart_->drawRangeChart(range, latin1(slotName(slot)));
            return;
        }
        services_->showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle),
                               QStringLiteral("The whole range could not be charted:\n%1").arg(fromLocalPath(error)));
        wholeRangeBox_->setChecked(false);
    }
    // The "B" box chooses the chart's bar form.
    trendChart_->drawSingleChart(slot, latin1(slotName(slot)), recordBrowser_->barChartBox()->isChecked());
}

void MainWindow::drawTripleChart(SlotIndex first, SlotIndex second, SlotIndex third) {
    trendChart_->drawTripleChart(first, second, third, latin1(slotName(first)), latin1(slotName(second)),
                                 latin1(slotName(third)));
}

void MainWindow::buildLimitsMenu(QMenu* menu) {
    menu->setObjectName(control::kLimitsMenu);
    QAction* view = menu->addAction(QStringLiteral("Show &Limits\u2026"));
    view->setObjectName(control::kShowLimits);
    view->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(view, &QAction::triggered, this, [this] {
        // The view is refreshed before it is shown, since checkedChanged refreshes it only while
        // it is visible.
        limitsView_->refresh();
        limitsView_->show();
        limitsView_->raise();
    });
    QAction* edit = menu->addAction(QStringLiteral("&Edit Limits\u2026"));
    edit->setObjectName(control::kEditLimits);
    // The editor pointer that openLimitsEditor returns is not needed here.
    connect(edit, &QAction::triggered, this, [this] { openLimitsEditor(); });
    menu->addSeparator();
    limitSound_ = menu->addAction(QStringLiteral("&Sound on New Red (Live)"));
    limitSound_->setObjectName(control::kLimitSound);
    limitSound_->setCheckable(true);
    // This reads the file known at build time; setSettingsFile reads the tick again from the
    // chosen file.
    limitSound_->setChecked(rememberedSettings(settingsFile_)->value(QStringLiteral("limits/sound"), false).toBool());
    // Every toggle is saved at once under limits/sound.
    connect(limitSound_, &QAction::toggled, this, [this](bool on) {
        rememberedSettings(settingsFile_)->setValue(QStringLiteral("limits/sound"), on);
    });
}

void MainWindow::wireLimits() {
    limitsView_ = new LimitsView(*limits_, this);
    connect(limitsView_, &LimitsView::recordChosen, this,
            [this](SlotIndex slot, RecordPlace place) {
                // A record older than the tabs' (a range of the archive, a
                // live session's full history) cannot be shown: said, not
                // replaced by another.
                const int n = limits_->recordNow(place);
                // recordNow gives 0 or less for a record that is no longer in the tabs; the status
                // then names the record and its type number.
                if (n >= 1) browseToRecord(slot, n);
                else showStatus(QStringLiteral("record %1 of type %2 is older than the records in the tabs")
                                    .arg(place.n)
                                    .arg(typeNumber(place.type)),
                                QString());
            });
    connect(limits_, &WindowLimits::checkedChanged, this, [this] {
        if (limitsView_->isVisible()) limitsView_->refresh();
    });
    connect(limits_, &WindowLimits::limitsChanged, this, [this] {
        // The browser always gets the new limits, but the value boxes and chart are redrawn only
        // when some type has at least one record.
        recordBrowser_->setLimits(limits_->limits());
        // Before anything was read the value boxes stay empty.
        bool anyRecord = false;
        for (const FrameType t : kAllFrameTypes) anyRecord = anyRecord || store_->count(t) > 0;
        if (!anyRecord) return;
        recordBrowser_->showBrowsePosition();
        drawSingleChart(recordBrowser_->selectedSlot());
    });
    // The limits begin and end live checking with the session, as the archive does.
    connect(liveCommands_, &LiveCommands::sessionStarting, limits_, &WindowLimits::beginLive);
    connect(liveCommands_, &LiveCommands::runningChanged, limits_, [this](bool running) {
        if (!running) limits_->endLive();
    });
    // Each live refresh that brings records checks them for limit transitions.
    connect(liveCommands_, &LiveCommands::recordsArrived, this, &MainWindow::checkLiveRecords);
    // The live status is written at every refresh; a new RED stays in it.
    connect(liveCommands_, &LiveCommands::refreshed, this, [this] {
        if (!lastRed_.isEmpty()) showStatus(status_.text + QStringLiteral("  |  RED: ") + lastRed_, lastRed_);
    });
}

// Only one editor exists at a time; it is created on demand, and when it finishes it is deleted
// later and the pointer is cleared, so the next call builds a fresh one. open() shows it
// window-modal and returns at once.
LimitsEditor* MainWindow::openLimitsEditor() {
    if (!limitsEditor_) {
        limitsEditor_ = new LimitsEditor(*limits_, this);
        connect(limitsEditor_, &QDialog::finished, this, [this] {
            limitsEditor_->deleteLater();
            limitsEditor_ = nullptr;
        });
    }
    limitsEditor_->open();
    limitsEditor_->raise();
    return limitsEditor_;
}

bool MainWindow::loadLimits(const QString& path) {
    const WindowLimits::Outcome outcome = limits_->load(path);
    return reportLimitsLoad(outcome.errors, outcome.used);
}

bool MainWindow::reloadLimits() {
    const WindowLimits::Outcome outcome = limits_->reload();
    return reportLimitsLoad(outcome.errors, outcome.used);
}

bool MainWindow::limitSoundOn() const { return limitSound_ && limitSound_->isChecked(); }

// A file with errors is not used: the status gives the error count with the right plural, for
// example "1 error" or "3 errors", the tooltip and a warning list every error, and false is
// returned. A file that is used but leaves the limits inactive shows nothing and returns true.
bool MainWindow::reportLimitsLoad(const QStringList& errors, bool used) {
    if (!used) {
        showStatus(QStringLiteral("limits: %1 has %2 %3 and is not used; the limits in force stay")
                       .arg(limits_->path())
                       .arg(errors.size())
                       .arg(errors.size() == 1 ? QStringLiteral("error") : QStringLiteral("errors")),
                   errors.join(QLatin1Char('\n')));
        services_->showMessage(MessageKind::Warning, QStringLiteral("Limits"),
                               QStringLiteral("The limits file has errors and is not used; the limits in force stay "
                                              "as they were.\n\n") +
                                   errors.join(QLatin1Char('\n')));
        return false;
    }
    if (limits_->active()) {
        showStatus(QStringLiteral("limits: %1 parameters checked (%2)").arg(limits_->checker().parameterCount()).arg(limits_->path()),
                   limits_->path());
        // The same summary line goes to the frame log, followed by the transitions found so far.
        logLimitLines(QStringList{QStringLiteral("limits: %1 parameters checked (%2)")
                                      .arg(limits_->checker().parameterCount())
                                      .arg(limits_->path())} +
                      limits_->transitionLines());
    }
    return true;
}

// Each line is converted with toStdString, which gives UTF-8, before it goes to the frame log; an
// empty list adds nothing.
void MainWindow::logLimitLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) utf8.push_back(line.toStdString());
    parameterTabs_->frameLogView()->appendLines(std::move(utf8));
}

// Checks every loaded record; transition lines are logged only while limits are active.
void MainWindow::checkLoadedRecords() {
    limits_->checkAll();
    if (limits_->active()) logLimitLines(limits_->transitionLines());
}

// Takes only the transitions found since the last take. A transition into red from a non-red state
// counts as a new RED, and lastRed_ keeps the last such line. The sound plays at most once per
// batch, however many new REDs it holds.
void MainWindow::checkLiveRecords() {
    const std::vector<LimitTransition> fresh = limits_->takeNewTransitions();
    if (fresh.empty()) return;
    QStringList lines;
    bool newRed = false;
    for (const LimitTransition& t : fresh) {
        lines << limits_->transitionLine(t);
        if (isRed(t.to) && !isRed(t.from)) {
            newRed = true;
            lastRed_ = lines.back();
        }
    }
    logLimitLines(lines);
    if (newRed && limitSoundOn()) services_->soundAlert();
}

void MainWindow::browseToRecord(SlotIndex slot, int n) {
    // A slot outside 0 to kSlotCount−1 is ignored.
    if (slot < 0 || slot >= kSlotCount) return;
    const int tab = ParameterTabs::tabOfSlot(slot);
    // A slot that is on no tab leaves the current tab as it is.
    if (tab >= 0) parameterTabs_->tabs()->setCurrentIndex(tab);
    parameterTabs_->option(slot)->setChecked(true);
    recordBrowser_->selectSlot(slot);
    recordBrowser_->browseTo(n);
    recordBrowser_->showBrowsePosition();
}

}  // namespace orvek::ui
