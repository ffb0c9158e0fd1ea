// Parameter selection and record browsing: the selected slot, the browse
// position held by the scroll bar HScroll1, the record indicator Text2, the
// three record labels, the chart frame Frame1 with its "B" box, and the
// value boxes' texts and colours.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <array>
#include <string>

#include "core/limits.h"
#include "core/store.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace orvek::ui {

// The slot selected after every file read (OBD_CPU_ERROR).
inline constexpr SlotIndex kSlotSelectedAfterReading = 5;

class ParameterTabs;
class WindowServices;

class RecordBrowser : public QObject {
    Q_OBJECT
public:
    // Builds the record labels, Frame1 with Check1, Text2 and HScroll1 on
    // parent. separator: the decimal separator of the value texts. services
    // tells whether Shift or the right mouse button is newly held.
    RecordBrowser(TelemetryStore& store, ParameterTabs& tabs, WindowServices& services, QWidget* parent,
                  std::string separator);

    // Makes s the selected slot: chart frame caption, value box colours, the
    // scroll bar's range, record indicator, record view, then the chart.
    void selectSlot(SlotIndex s);
    // Record indicator and record view for the scroll bar's position.
    void showBrowsePosition();
    // Every value box shows its slot's value in record n of its type.
    void refreshRecordView(int n);
    // After new records arrived: the scroll bar's range follows the selected
    // type's count, a browse position at the newest record of the last
    // refresh (shownBefore, type 1 first) or before the first moves to the
    // newest, and the selection is shown again.
    void showNewRecords(const std::array<int, kTypeCount>& shownBefore);

    // Moves the browse position to record n, kept within the scroll bar's range.
    void browseTo(int n);

    SlotIndex selectedSlot() const { return selected_; }

    // The limits the value boxes and tab captions show from the next
    // refresh on; an empty set shows none. A value box out of GREEN gets
    // its state's background and mark (limitMark) before its text, and its
    // tool tip names the state and the limit; a tab caption carries the
    // worst state of its parameters. The state shown is the value's own in
    // the record on view (persistence plays no part there).
    void setLimits(const LimitSet& limits);
    // The state a value box shows now.
    LimitState shownState(SlotIndex s) const { return shownState_[static_cast<std::size_t>(s)]; }
    // Every box and tab back to no state (a new input begins).
    void clearLimitStates();

    // How a value box shows its value: the whole text of an integer, else
    // its text with up to 8 significant digits (all it has when fewer). A
    // text too wide for the box first takes the free room to the box's
    // right, then a smaller font (down to kSmallestValueFont of the box's
    // own, kSmallestIntegerFont for an integer); a status word whose decimal text still does not fit is shown in
    // hex ("0x3F07E7"). Only then are digits given up. The tool tip always
    // holds the whole decimal text.
    static constexpr double kSmallestValueFont = 0.75;
    // An integer, never rounded, may go smaller still.
    static constexpr double kSmallestIntegerFont = 0.55;
    // The widest a slot's value box may become, in pixels.
    int widestValueBox(SlotIndex s) const { return widest_[static_cast<std::size_t>(s)]; }
    // Whether a slot holds an integer: a whole-number field, not scaled.
    static bool isIntegerField(SlotIndex s);
    // Whether a slot holds a status word (a bit field of flags, no unit).
    static bool isStatusWord(SlotIndex s);
    int browsePosition() const;
    const std::string& separator() const { return separator_; }

    QScrollBar* scrollBar() const { return browseBar_; }
    QLineEdit* recordIndicator() const { return recordIndicator_; }
    QGroupBox* chartFrame() const { return chartFrame_; }
    QCheckBox* barChartBox() const { return barChartBox_; }

    // Where the chart goes within Frame1, in the frame's coordinates.
    static QRect chartGeometry();
    // Puts the chart widget into Frame1 at chartGeometry(), below the "B" box.
    void setChartWidget(QWidget* chart);

signals:
    // The record indicator shows record n: after a browse, a selection, an
    // open command or new records, whether or not the scroll bar moved (its
    // range may have cut the position while its signals were held back).
    void recordInView(int n);
    // Click of the "B" box.
    void barChartBoxClicked();
    // A selection's chart: the slot alone, or the three components of a
    // vector quantity when Shift or the right button was newly held.
    void singleChartWanted(orvek::SlotIndex slot);
    void tripleChartWanted(orvek::SlotIndex first, orvek::SlotIndex second, orvek::SlotIndex third);

private:
    void setRecordIndicator(int position, int upper);
    // The room to the right of every value box, up to the next control.
    void measureFreeRoom();
    // Shows a value text that does not fit the box as built (see above).
    // mark goes before the text shown, toolTip is the box's tool tip
    // (whole when empty).
    void showWideValue(SlotIndex s, double value, const QString& whole, const QString& mark = {},
                       const QString& toolTip = {});
    // The background of a box for a state: its own colour back for GREEN.
    void paintState(SlotIndex s, LimitState state);
    // Puts a box back as built.
    void restoreValueBox(SlotIndex s);
    void setLabelText(QLabel* label, const QString& text);

    TelemetryStore& store_;
    ParameterTabs& tabs_;
    WindowServices& services_;
    std::string separator_;
    bool asciiSeparator_ = true;
    SlotIndex selected_ = 0;
    std::size_t fitChars_ = 0;  // value text length that a value box shows whole
    int valueRoom_ = 0;         // pixels a value box's text may take
    int valuePadding_ = 0;      // a value box's width less its text room
    std::array<int, kSlotCount> widest_{};          // see widestValueBox
    std::array<int, kSlotCount> builtWidth_{};      // as ParameterTabs built it
    std::array<bool, kSlotCount> widened_{};        // wider or smaller font now
    QFont valueFont_;                               // the value boxes' font as built
    std::array<bool, kSlotCount> limited_{};        // a slot checked against limits
    std::array<ParameterLimits, kSlotCount> limitOf_{};
    std::array<LimitState, kSlotCount> shownState_{};
    std::array<QColor, kSlotCount> plainBase_{};    // a box's background while GREEN
    bool anyLimits_ = false;
    int upperEnd_ = 1;  // the scroll bar's upper end as a selection set it, 0 included

    QLabel* timeSpan_ = nullptr;     // Label3
    QLabel* link_ = nullptr;         // Label4
    QLabel* receiveTime_ = nullptr;  // Label10
    QGroupBox* chartFrame_ = nullptr;    // Frame1
    QCheckBox* barChartBox_ = nullptr;   // Check1 ("B")
    QLineEdit* recordIndicator_ = nullptr; // Text2
    QScrollBar* browseBar_ = nullptr;   // HScroll1
};

}  // namespace orvek::ui
