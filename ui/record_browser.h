// Parameter selection and record browsing: the selected slot, the browse
// position held by the scroll bar HScroll1, the record indicator Text2, the
// three record labels, the chart frame Frame1 with its "B" box, and the
// value boxes' texts and colours.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <string>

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

class HeldKeyProbe;
class ParameterTabs;

class RecordBrowser : public QObject {
    Q_OBJECT
public:
    // Builds the record labels, Frame1 with Check1, Text2 and HScroll1 on
    // parent. separator: the decimal separator of the value texts.
    RecordBrowser(TelemetryStore& store, ParameterTabs& tabs, QWidget* parent, std::string separator);

    // Makes s the selected slot: chart frame caption, value box colours, the
    // scroll bar's range, record indicator, record view, then the chart.
    void selectSlot(SlotIndex s);
    // Record indicator and record view for the scroll bar's position.
    void showBrowsePosition();
    // Every value box shows its slot's value in record n of its type.
    void refreshRecordView(int n);

    SlotIndex selectedSlot() const { return selected_; }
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

    // The chart. Both do nothing until they are set.
    std::function<void(SlotIndex)> drawSingleChart;
    std::function<void(SlotIndex, SlotIndex, SlotIndex)> drawTripleChart;
    // Whether Shift or the right mouse button is newly held; by default asked
    // of a HeldKeyProbe watching the application's input.
    std::function<bool()> shiftOrRightButtonNewlyHeld;

signals:
    // Click of the "B" box.
    void barChartBoxClicked();

private:
    void setRecordIndicator(int position, int upper);
    void setLabelText(QLabel* label, const QString& text);

    TelemetryStore& store_;
    ParameterTabs& tabs_;
    std::string separator_;
    bool asciiSeparator_ = true;
    SlotIndex selected_ = 0;
    std::size_t fitChars_ = 0;  // value text length that a value box shows whole
    int valueRoom_ = 0;         // pixels a value box's text may take
    int upperEnd_ = 1;  // the scroll bar's upper end as a selection set it, 0 included

    HeldKeyProbe* heldKeys_ = nullptr;
    QLabel* timeSpan_ = nullptr;     // Label3
    QLabel* link_ = nullptr;         // Label4
    QLabel* receiveTime_ = nullptr;  // Label10
    QGroupBox* chartFrame_ = nullptr;    // Frame1
    QCheckBox* barChartBox_ = nullptr;   // Check1 ("B")
    QLineEdit* recordIndicator_ = nullptr; // Text2
    QScrollBar* browseBar_ = nullptr;   // HScroll1
};

}  // namespace orvek::ui
