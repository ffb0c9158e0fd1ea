// The object names of the main window's controls, in one table. The window
// tests and the random-interaction test find controls by these names, so they
// stay as the controls were first named ("Text4", "List3", ...); the C++
// members and these constants say what the parts are. A name ending in
// "_" is followed by an index: indexedName(kValueBox, slot) is "Text1_5".
#pragma once

#include <QString>

namespace orvek::ui::control {

// The window and its three areas.
inline constexpr char kWindow[] = "Form1";
inline constexpr char kScroller[] = "Form1_scroller";
inline constexpr char kClientArea[] = "Form1_client";
inline constexpr char kOffscreenArea[] = "Form1_offscreen";
inline constexpr char kMenuBar[] = "Form1_menubar";

// The parameter tabs.
inline constexpr char kParameterTabs[] = "SSTab1";
inline constexpr char kTabPage[] = "SSTab1_page";      // + tab index
inline constexpr char kTabCanvas[] = "SSTab1_canvas";  // + tab index
inline constexpr char kParameterOption[] = "Option1_";  // + slot
inline constexpr char kValueBox[] = "Text1_";           // + slot
inline constexpr char kUnitLabel[] = "Label2_";         // + slot
inline constexpr char kTabCountLabel[] = "Label6_";     // + tab index
inline constexpr char kGroupLabel[] = "Label5_";        // + label index
inline constexpr char kFrameLog[] = "Text5";
inline constexpr char kSummaryList[] = "List1";

// Record browsing and the chart.
inline constexpr char kTimeSpanLabel[] = "Label3";
inline constexpr char kLinkLabel[] = "Label4";
inline constexpr char kReceiveTimeLabel[] = "Label10";
inline constexpr char kChartFrame[] = "Frame1";
inline constexpr char kBarChartBox[] = "Check1";
inline constexpr char kWholeRangeBox[] = "ChkWholeRange";
inline constexpr char kRecordIndicator[] = "Text2";
inline constexpr char kBrowseBar[] = "HScroll1";
inline constexpr char kTrendChart[] = "MSChart1";

// The status row and the controls kept off screen.
inline constexpr char kScreenshotButton[] = "Command1";
inline constexpr char kStatusBox[] = "Text4";
inline constexpr char kFileStatistics[] = "Label1";
inline constexpr char kFileList[] = "List3";

// The menus.
inline constexpr char kFileMenu[] = "MnuFile";
inline constexpr char kOpenText[] = "MnuOpenText";
inline constexpr char kOpenKiss[] = "MenuFileOpen";
inline constexpr char kOpenOther[] = "MnuOpenOther";
inline constexpr char kOpenArchive[] = "MnuOpenArchive";
inline constexpr char kExportRange[] = "MnuExportRange";
inline constexpr char kConnectKiss[] = "MnuConnectKiss";
inline constexpr char kDisconnect[] = "MnuDisconnect";
inline constexpr char kArchiveFrames[] = "MnuArchiveFrames";
inline constexpr char kArchiveLocation[] = "MnuArchiveLocation";
inline constexpr char kSharedArchive[] = "MnuSharedArchive";
inline constexpr char kExit[] = "MenuFileExit";
inline constexpr char kSettingsMenu[] = "MnuSettings";
inline constexpr char kWriteCsv[] = "WriteCSVFile";
inline constexpr char kWriteTlm[] = "WriteTLMFile";
inline constexpr char kInfo[] = "MnuInfo";
inline constexpr char kBrowseMenu[] = "MnuBrowse";

// The about box.
inline constexpr char kAboutBox[] = "Info";
inline constexpr char kAboutFrame[] = "Frame1";
inline constexpr char kAboutImage[] = "Image1";

inline QString indexedName(const char* prefix, int index) {
    return QString::fromLatin1(prefix) + QString::number(index);
}

}  // namespace orvek::ui::control
