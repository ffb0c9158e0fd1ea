// The object names of the window's controls and of its dialogs, in one table.
// The window tests, the random-interaction test and scripts find controls by
// these names, so they stay as the controls were first named ("Text4",
// "List3", ...); the C++ members and these constants say what the parts are.
// A name ending in "_" is followed by an index: indexedName(kValueBox, slot)
// is "Text1_5".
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
inline constexpr char kForwarding[] = "MnuForwarding";
inline constexpr char kReloadLimits[] = "MnuReloadLimits";
inline constexpr char kBrowseMenu[] = "MnuBrowse";
inline constexpr char kGoToRecord[] = "MnuGoToRecord";
inline constexpr char kBrowsePrevious[] = "MnuPreviousRecord";
inline constexpr char kBrowseNext[] = "MnuNextRecord";
inline constexpr char kBrowsePageBack[] = "MnuPageBack";
inline constexpr char kBrowsePageOn[] = "MnuPageOn";
inline constexpr char kBrowseFirst[] = "MnuFirstRecord";
inline constexpr char kBrowseLast[] = "MnuLastRecord";
inline constexpr char kLimitsMenu[] = "MnuLimits";
inline constexpr char kShowLimits[] = "MnuLimitsView";
inline constexpr char kEditLimits[] = "MnuEditLimits";
inline constexpr char kLimitSound[] = "MnuLimitsSound";

// The about box.
inline constexpr char kAboutBox[] = "Info";
inline constexpr char kAboutFrame[] = "Frame1";
inline constexpr char kAboutImage[] = "Image1";
inline constexpr char kAboutTitle[] = "Label1";
inline constexpr char kAboutRights[] = "Label10";
inline constexpr char kAboutVersion[] = "Label2";
inline constexpr char kAboutArchive[] = "LabelArchive";
inline constexpr char kAboutBeta[] = "Label12";
inline constexpr char kAboutMission[] = "Label9";
inline constexpr char kAboutDisclaimer[] = "Label11";

// "Go to record…".
inline constexpr char kGoToRecordDialog[] = "GoToRecordDialog";
inline constexpr char kGoToRecordPrompt[] = "GoToRecordPrompt";
inline constexpr char kGoToRecordNumber[] = "GoToRecordNumber";
inline constexpr char kGoToRecordRefusal[] = "GoToRecordRefusal";

// The limits: the editor and the view.
inline constexpr char kLimitsEditor[] = "LimitsEditor";
inline constexpr char kLimitsEditorPath[] = "LimitsEditorPath";
inline constexpr char kLimitsEditorFilter[] = "LimitsEditorFilter";
inline constexpr char kLimitsEditorTable[] = "LimitsEditorTable";
inline constexpr char kLimitsEditorErrors[] = "LimitsEditorErrors";
inline constexpr char kLimitsEditorButtons[] = "LimitsEditorButtons";
inline constexpr char kLimitsView[] = "LimitsView";
inline constexpr char kLimitsViewSource[] = "LimitsViewSource";
inline constexpr char kLimitsViewTable[] = "LimitsViewTable";
inline constexpr char kLimitsViewLog[] = "LimitsViewLog";

// Connecting to KISS servers.
inline constexpr char kConnectDialog[] = "ConnectDialog";
inline constexpr char kServerPresetList[] = "Presets";
inline constexpr char kServerHost[] = "Host";
inline constexpr char kServerPort[] = "Port";
inline constexpr char kAddServer[] = "AddServer";
inline constexpr char kServerList[] = "Servers";
inline constexpr char kRemoveServer[] = "RemoveServer";
inline constexpr char kCaptureFolder[] = "CaptureFolder";

// Forwarding to SatNOGS DB.
inline constexpr char kForwardDialog[] = "ForwardDialog";
inline constexpr char kForwardEnabled[] = "ForwardEnabled";
inline constexpr char kForwardFiles[] = "ForwardFiles";
inline constexpr char kForwardCallsign[] = "ForwardCallsign";
inline constexpr char kForwardLatitude[] = "ForwardLatitude";
inline constexpr char kForwardLongitude[] = "ForwardLongitude";
inline constexpr char kForwardNorad[] = "ForwardNorad";
inline constexpr char kForwardUrl[] = "ForwardUrl";
inline constexpr char kForwardProblem[] = "ForwardProblem";
inline constexpr char kForwardDryRun[] = "ForwardDryRun";

// The archive: a range to open or export, the shared archive.
inline constexpr char kRangeDialog[] = "ArchiveRangeDialog";
inline constexpr char kRangeLastPass[] = "LastPass";
inline constexpr char kRangeLast24Hours[] = "Last24Hours";
inline constexpr char kRangeLast7Days[] = "Last7Days";
inline constexpr char kRangeLast30Days[] = "Last30Days";
inline constexpr char kRangeEverything[] = "Everything";
inline constexpr char kRangeCustom[] = "Custom";
inline constexpr char kRangeFrom[] = "From";
inline constexpr char kRangeTo[] = "To";
inline constexpr char kSharedLocation[] = "TxtSharedLocation";
inline constexpr char kStationName[] = "TxtStationName";

// The progress of a file being read.
inline constexpr char kReadingProgress[] = "ReadingProgress";

inline QString indexedName(const char* prefix, int index) {
    return QString::fromLatin1(prefix) + QString::number(index);
}

}  // namespace orvek::ui::control
