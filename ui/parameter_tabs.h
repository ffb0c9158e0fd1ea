// The tab set SSTab1 with one option button, value box and unit label per
// parameter slot (Option1_i, Text1_i, Label2_i), built from the catalogue,
// the type labels, the fixed texts of the "Payload" and "Emergency" tabs and
// the "debug" tab with the frame log Text5 and the summary list List1.
#pragma once

#include <QObject>
#include <QPoint>
#include <array>

#include "core/limits.h"
#include "core/store.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace orvek::ui {

class FrameLogText;
class FrameLogView;

class ParameterTabs : public QObject {
    Q_OBJECT
public:
    // Tab indices in the order of the tab strip.
    enum Tab { ObdhTab = 0, PowerTab, AocsTab, FdirTmtcTab, PayloadTab, EmergencyTab, GeneralTab, DebugTab, TabCount };

    // Builds SSTab1 at its place on parent. Slot 85's controls go onto
    // hiddenParent (a place that is never shown).
    ParameterTabs(QWidget* parent, QWidget* hiddenParent);

    QTabWidget* tabs() const { return tabs_; }
    QRadioButton* option(SlotIndex slot) const { return options_[static_cast<std::size_t>(slot)]; }
    QLineEdit* valueBox(SlotIndex slot) const { return values_[static_cast<std::size_t>(slot)]; }
    QLabel* unitLabel(SlotIndex slot) const { return units_[static_cast<std::size_t>(slot)]; }
    QButtonGroup* optionGroup() const { return group_; }
    FrameLogText* frameLog() const { return frameLog_; }
    // Text5 holding the most recent lines: the way lines are added to it.
    FrameLogView* frameLogView() const { return frameLogView_; }
    QListWidget* summaryList() const { return summaryList_; }

    // Names and descriptions on the option buttons, units on the unit labels.
    void applyCatalogue();
    // Empties the value boxes of all 237 slots.
    void clearValueBoxes();
    // Whether a frame type has a record at browse position n, given
    // its count. Without one, its tab's value boxes are greyed and its type
    // label says "no record #n (count records)"; with one, both are as built.
    void showRecordPresence(FrameType type, int n, int count);
    // A frame type's tab caption with the worst limit state of its
    // parameters in the record on view: "Power [RED]" in dark red, and so
    // on; the caption alone for GREEN.
    void showLimitState(FrameType type, LimitState state);
    // The caption a tab was built with.
    static QString baseCaption(int tab);
    QLabel* typeLabel(int tab) const { return typeLabels_[static_cast<std::size_t>(tab)]; }

    // Shows the tab `step` tabs on from the current one, round the ends:
    // Ctrl+Tab and Ctrl+PageDown (+1), Ctrl+Shift+Tab and Ctrl+PageUp (-1)
    // anywhere in the window.
    void stepTab(int step);

    // The tab that holds a slot's controls; -1 for slot 85.
    static int tabOfSlot(SlotIndex slot);
    // Top-left corner of a slot's grid cell within the tab set, in pixels.
    static QPoint cellPosition(SlotIndex slot);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSlotControls(QWidget* hiddenParent);
    void buildFixedTabs();
    void fitFonts();
    void alignCanvases();
    void addTabKeys();
    // An arrow key on an option button: the nearest option of the same tab
    // in that direction gets the focus and is selected. The option buttons
    // of every tab share one group, whose own arrow keys would wander into
    // the hidden tabs.
    bool moveAmongOptions(QRadioButton* from, int key);

    QTabWidget* tabs_ = nullptr;
    QWidget* stack_ = nullptr;
    // One canvas per tab, laid over the tab set so that positions count from
    // the tab set's own corner, tab strip included.
    std::array<QWidget*, TabCount> canvases_{};
    std::array<QRadioButton*, kSlotCount> options_{};
    std::array<QLineEdit*, kSlotCount> values_{};
    std::array<QLabel*, kSlotCount> units_{};
    std::array<QLabel*, TabCount> typeLabels_{};
    std::array<bool, kTypeCount> greyed_{};
    std::array<LimitState, kTypeCount> limitState_{};  // per frame type: as its caption shows it  // per frame type: boxes greyed now
    QButtonGroup* group_ = nullptr;
    FrameLogText* frameLog_ = nullptr;
    FrameLogView* frameLogView_ = nullptr;
    QListWidget* summaryList_ = nullptr;
};

}  // namespace orvek::ui
