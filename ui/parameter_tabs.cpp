/*
 * Builds the tab widget of parameter slots and keeps it up to date. Each slot gets an option
 * button, a read-only value box and a unit label, placed on a twips grid on a canvas per tab;
 * slots without a tab go, hidden, onto hiddenParent. The constructor builds in a fixed order: tabs
 * and canvases, slot controls, fixed tabs, fonts, keys, and finally the Power tab is selected. The
 * event filter does two jobs: it realigns the canvases when the tab pages move, resize or show,
 * and it sends arrow keys on option buttons to moveAmongOptions. showRecordPresence and
 * showLimitState cache their last state per frame type and repaint only on a change.
 */
#include "ui/parameter_tabs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <optional>
#include <string_view>

#include "core/catalogue.h"
#include "ui/control_names.h"
#include "ui/frame_log_text.h"
#include "ui/frame_log_view.h"
#include "ui/widget_support.h"

namespace orvek::ui {

namespace {

// The frame type of each tab: its caption and the number on its type label
// come from the frame types' table. A tab without one has its own caption
// and label number.
struct TabInfo {
    // Tabs with a frame type take their caption and label number from the type tables, so the two
    // fields below are ignored for them.
    std::optional<FrameType> frameType;  // none when the tab holds no slots
    std::string_view caption;            // of a tab without a frame type
    int labelNumber;                     // of a tab without a frame type; 0 for none
};
// Entries must stay in the order of the Tab enum, since tab indices index this table directly.
constexpr std::array<TabInfo, ParameterTabs::TabCount> kTabs{{
    {FrameType::Obdh, {}, 0},
    {FrameType::Power, {}, 0},
    {FrameType::Aocs, {}, 0},
    {FrameType::FdirTmtc, {}, 0},
    {std::nullopt, "Payload", 6},
    {std::nullopt, "Emergency", 7},
    {FrameType::General, {}, 0},
    {std::nullopt, "debug", 0},
}};

QString tabCaption(const TabInfo& tab) {
    return latin1(tab.frameType ? typeTabCaption(*tab.frameType) : tab.caption);
}

int tabLabelNumber(const TabInfo& tab) { return tab.frameType ? typeNumber(*tab.frameType) : tab.labelNumber; }

// The tab of a frame type's slots.
int tabOfType(FrameType type) {
    // A linear search over the table; returns -1 for a frame type that no tab shows.
    for (int t = 0; t < ParameterTabs::TabCount; ++t)
        if (kTabs[static_cast<std::size_t>(t)].frameType == type) return t;
    return -1;
}

// typeOfSlot returns an optional, so a slot without a type compares unequal to every type.
bool isOfType(SlotIndex s, FrameType type) { return typeOfSlot(s) == type; }

// Grid in twips, counted from the tab set's corner.
constexpr int kColumnLeft[3] = {120, 4080, 8040};
constexpr int kAocsMiddleLeft = 4200;
constexpr int kFirstRowTop = 480;
constexpr int kRowPitch = 240;
constexpr int kValueOffset = 2520;
constexpr int kUnitOffset = 3360;
constexpr int kWideUnitOffset = 3240;  // the General frame's angular rates

// Its size is also the size of every canvas, so canvases cover the whole tab set including the
// strip.
constexpr QRect kTabSet{twips(120), twips(120), twips(11895), twips(5415)};
constexpr QSize kOptionSize{twips(2535), twips(255)};
constexpr QSize kValueSize{twips(735), twips(285)};

// The General frame's angular rates ACS_OMEGA_P, _Q and _R: their unit
// labels are wider than the others.
bool hasWideUnit(SlotIndex s) { return isOfType(s, FrameType::General) && slotName(s).starts_with("ACS_OMEGA_"); }

// Wide units are 495 twips against 375; the height is the same for all.
QSize unitSize(SlotIndex s) { return {twips(hasWideUnit(s) ? 495 : 375), twips(255)}; }

// Whether every slot's name fits its option button (after the indicator,
// `indicator` pixels wide) and its unit its label, and a line of text the
// option buttons and the value boxes.
bool slotTextsFit(const QFont& font, int indicator) {
    // The line height must fit the option button and the value box less 4 pixels of frame.
    const QFontMetrics fm(font);
    if (fm.height() > kOptionSize.height() || fm.height() > kValueSize.height() - 4) return false;
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        if (s == kUnusedSlot) continue;
        // The 4 pixels are margin after the name; kUnusedSlot is skipped because its controls are
        // never shown.
        if (indicator + fm.horizontalAdvance(latin1(slotName(s))) + 4 > kOptionSize.width()) return false;
        // A unit may overrun its label by 90 twips into the gap before the next column, the same
        // room fitFonts later gives it by resizing.
        if (fm.horizontalAdvance(latin1(slotUnit(s))) + 1 > unitSize(s).width() + twips(90)) return false;
    }
    return true;
}

// The Power frame ends with its equipment status word PM_EQ_PL_STATUS and
// the two error words PM_ERROR_1 and PM_ERROR_2.
constexpr int kPowerErrorWords = 2;

// Cell number of a slot on its tab: slot order row by row, three to a row,
// except on "Power", whose first cell holds the equipment status word and
// whose last row holds the two error words.
int cellOfSlot(SlotIndex s) {
    // Dereferences typeOfSlot unchecked, so the slot must have a frame type. On Power, status =
    // last - 2 goes to cell 0 and earlier slots shift up by one. For a range 10..20: 18 gives cell
    // 0, 10 gives 1, 17 gives 8, while 19 and 20 keep 9 and 10.
    const SlotRange range = slotRange(*typeOfSlot(s));
    if (isOfType(s, FrameType::Power)) {
        const SlotIndex status = range.last - kPowerErrorWords;
        if (s == status) return 0;
        if (s < status) return s - range.first + 1;
    }
    return s - range.first;
}

}  // namespace

// The tab widget is a child of parent; this object is a QObject child of parent too, so both share
// its lifetime.
ParameterTabs::ParameterTabs(QWidget* parent, QWidget* hiddenParent) : QObject(parent) {
    tabs_ = new QTabWidget(parent);
    tabs_->setObjectName(control::kParameterTabs);
    tabs_->setGeometry(kTabSet);
    tabs_->setUsesScrollButtons(false);
    tabs_->setDocumentMode(false);
    for (int t = 0; t < TabCount; ++t) {
        auto* page = new QWidget;
        page->setObjectName(control::indexedName(control::kTabPage, t));
        auto* canvas = new QWidget(page);
        canvas->setObjectName(control::indexedName(control::kTabCanvas, t));
        // Positions on a canvas count from the tab set's corner; alignCanvases later shifts each
        // canvas so that this holds.
        canvas->resize(kTabSet.size());
        canvases_[static_cast<std::size_t>(t)] = canvas;
        tabs_->addTab(page, tabCaption(kTabs[static_cast<std::size_t>(t)]));
    }
    // The tab widget's internal stacked widget is watched as well, so a move or resize of the page
    // area realigns the canvases.
    stack_ = tabs_->findChild<QStackedWidget*>();
    if (stack_) stack_->installEventFilter(this);
    for (int t = 0; t < TabCount; ++t) tabs_->widget(t)->installEventFilter(this);

    // One exclusive group for all slots; each button's id is its slot index.
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    buildSlotControls(hiddenParent);
    buildFixedTabs();
    fitFonts();
    addTabKeys();
    tabs_->setCurrentIndex(PowerTab);
}

// WindowShortcut context makes the keys work whichever control in the window has focus.
void ParameterTabs::addTabKeys() {
    const struct {
        QKeySequence keys;
        int step;
    } tabKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& k : tabKeys) {
        auto* shortcut = new QShortcut(k.keys, tabs_);
        shortcut->setContext(Qt::WindowShortcut);
        const int step = k.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] { stepTab(step); });
    }
}

// Walks in steps of ±step, wrapping round, and skips disabled tabs; after count tries it stops
// where it is.
void ParameterTabs::stepTab(int step) {
    const int count = tabs_->count();
    if (count == 0) return;
    int index = tabs_->currentIndex();
    for (int tried = 0; tried < count; ++tried) {
        // The double modulo keeps the index non-negative: index 0, step -1, count 8 gives (-1 % 8
        // + 8) % 8 = 7.
        index = ((index + step) % count + count) % count;
        if (tabs_->isTabEnabled(index)) break;
    }
    tabs_->setCurrentIndex(index);
}

// Candidates are enabled, visible options on the same canvas as from. An arrow key returns true
// even when none is found, which swallows the key so the group's own navigation never runs.
bool ParameterTabs::moveAmongOptions(QRadioButton* from, int key) {
    QWidget* canvas = from->parentWidget();
    const QRect here = from->geometry();
    QRadioButton* best = nullptr;
    long long bestScore = 0;
    for (QRadioButton* option : options_) {
        if (option == from || option->parentWidget() != canvas || option->isHidden() || !option->isEnabled()) continue;
        const QRect there = option->geometry();
        // Distance along the key's direction, and across it (counted thrice:
        // the same column or row comes first).
        int along = 0;
        int across = 0;
        switch (key) {
            case Qt::Key_Down: along = there.top() - here.top(); across = there.left() - here.left(); break;
            case Qt::Key_Up: along = here.top() - there.top(); across = there.left() - here.left(); break;
            case Qt::Key_Right: along = there.left() - here.left(); across = there.top() - here.top(); break;
            case Qt::Key_Left: along = here.left() - there.left(); across = there.top() - here.top(); break;
            default: return false;
        }
        if (along <= 0) continue;
        // With across weighted 9, a Down move from (0,0) scores 256 to (0,16) and 90256 to
        // (100,16), so the same column wins.
        const long long score = static_cast<long long>(along) * along + 9LL * across * across;
        if (!best || score < bestScore) {
            best = option;
            bestScore = score;
        }
    }
    if (best) {
        best->setFocus(Qt::TabFocusReason);
        // click() selects the button through the exclusive group, just as a mouse click would.
        best->click();
    }
    return true;
}

// Names are set on every slot, kUnusedSlot included, but tooltips are not. An empty unit leaves
// its label's text as it was.
void ParameterTabs::applyCatalogue() {
    for (SlotIndex s = 0; s < kSlotCount; ++s) options_[static_cast<std::size_t>(s)]->setText(latin1(slotName(s)));
    for (SlotIndex s = 0; s < kSlotCount; ++s)
        if (s != kUnusedSlot) options_[static_cast<std::size_t>(s)]->setToolTip(latin1(slotDescription(s)));
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        const std::string_view unit = slotUnit(s);
        if (!unit.empty()) units_[static_cast<std::size_t>(s)]->setText(latin1(unit));
    }
}

// Clears the text and the tooltip of every value box; colours and greying are left as they are.
void ParameterTabs::clearValueBoxes() {
    for (QLineEdit* box : values_) {
        box->clear();
        box->setToolTip(QString());
    }
}

// A record is missing when n > count: n = 5 with count = 3 shows "no record #5 (3 records)". Types
// without a tab are ignored.
void ParameterTabs::showRecordPresence(FrameType type, int n, int count) {
    const int tab = tabOfType(type);
    if (tab < 0) return;
    const bool missing = n > count;
    QLabel* label = typeLabels_[static_cast<std::size_t>(tab)];
    const QString text = missing ? QStringLiteral("no record #%1 (%2 %3)")
                                       .arg(n)
                                       .arg(count)
                                       .arg(count == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                                 : QStringLiteral("type %1").arg(tabLabelNumber(kTabs[static_cast<std::size_t>(tab)]));
    // The label is resized and recoloured only when its text changes.
    if (label->text() != text) {
        label->setText(text);
        // The label grows to the left from the tab's right edge; the row it
        // stands in has no control in its last column.
        const int right = twips(11280 + 495);
        const int width = std::max(twips(495), label->fontMetrics().horizontalAdvance(text) + 2);
        label->setGeometry(right - width, label->y(), width, label->height());
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, missing ? QColor(128, 128, 128) : QColor(192, 192, 192));
        label->setPalette(pal);
    }

    // greyed_ holds the current state per type, so the value boxes are repainted only when it
    // flips.
    bool& greyed = greyed_[typeIndex(type)];
    if (greyed == missing) return;
    greyed = missing;
    // Restoring takes the tab widget's own Text colour, not a stored one.
    const QColor colour = missing ? QColor(160, 160, 160) : tabs_->palette().color(QPalette::Text);
    const SlotRange r = slotRange(type);
    for (SlotIndex s = r.first; s <= r.last; ++s) {
        QLineEdit* box = values_[static_cast<std::size_t>(s)];
        QPalette pal = box->palette();
        pal.setColor(QPalette::Text, colour);
        box->setPalette(pal);
    }
}

QString ParameterTabs::baseCaption(int tab) {
    if (tab < 0 || tab >= TabCount) return {};
    return tabCaption(kTabs[static_cast<std::size_t>(tab)]);
}

// The cache is updated before the tab lookup, so a type without a tab still records its state.
void ParameterTabs::showLimitState(FrameType type, LimitState state) {
    LimitState& shown = limitState_[typeIndex(type)];
    if (shown == state) return;
    shown = state;
    const int tab = tabOfType(type);
    if (tab < 0) return;
    QString caption = baseCaption(tab);
    // Left invalid for GREEN, and also for any state not matched below.
    QColor colour;  // the style's own for GREEN
    if (isRed(state)) {
        caption += QStringLiteral(" [RED]");
        colour = QColor(190, 0, 0);
    } else if (isYellow(state)) {
        caption += QStringLiteral(" [YELLOW]");
        colour = QColor(150, 100, 0);
    } else if (state == LimitState::Invalid) {
        caption += QStringLiteral(" [INVALID]");
        colour = QColor(100, 60, 150);
    }
    tabs_->setTabText(tab, caption);
    tabs_->tabBar()->setTabTextColor(tab, colour);
    // GREEN gets no tooltip; every other state names itself through limitStateName.
    tabs_->setTabToolTip(tab, state == LimitState::Green
                                  ? QString()
                                  : QStringLiteral("worst limit state in the record on view: %1")
                                        .arg(QString::fromLatin1(limitStateName(state))));
}

int ParameterTabs::tabOfSlot(SlotIndex slot) {
    const std::optional<FrameType> type = typeOfSlot(slot);
    return type ? tabOfType(*type) : -1;
}

// Cell 7 gives column 1, row 2: left 4080 twips (4200 on AOCS) and top 480 + 2 * 240 = 960 twips.
QPoint ParameterTabs::cellPosition(SlotIndex slot) {
    const int cell = cellOfSlot(slot);
    const int column = cell % 3;
    const int row = cell / 3;
    int left = kColumnLeft[column];
    if (column == 1 && isOfType(slot, FrameType::Aocs)) left = kAocsMiddleLeft;
    return {twips(left), twips(kFirstRowTop + row * kRowPitch)};
}

bool ParameterTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Left ||
                           key->key() == Qt::Key_Right;
        // The keypad modifier is masked out so keypad arrows behave like the main ones; any other
        // modifier lets the key through.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            if (auto* option = qobject_cast<QRadioButton*>(watched)) return moveAmongOptions(option, key->key());
    }
    // These events come from the stacked widget and the tab pages; every event still goes on to
    // the base filter.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        alignCanvases();
    return QObject::eventFilter(watched, event);
}

// Slots without a tab go to hiddenParent at (0, 0) and are hidden, so every array entry still
// points to a widget.
void ParameterTabs::buildSlotControls(QWidget* hiddenParent) {
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        const int tab = tabOfSlot(s);
        QWidget* host = tab >= 0 ? canvases_[static_cast<std::size_t>(tab)] : hiddenParent;
        const QPoint cell = tab >= 0 ? cellPosition(s) : QPoint(0, 0);

        auto* option = new QRadioButton(host);
        option->setObjectName(control::indexedName(control::kParameterOption, s));
        option->setGeometry(QRect(cell, kOptionSize));
        group_->addButton(option, s);
        option->installEventFilter(this);

        auto* value = new QLineEdit(host);
        value->setObjectName(control::indexedName(control::kValueBox, s));
        value->setReadOnly(true);
        value->setGeometry(QRect(cell + QPoint(twips(kValueOffset), 0), kValueSize));
        // Auto-fill together with a light grey Base colour gives read-only boxes a grey
        // background.
        value->setAutoFillBackground(true);
        QPalette pal = value->palette();
        pal.setColor(QPalette::Base, QColor(240, 240, 240));
        value->setPalette(pal);

        auto* unit = new QLabel(host);
        unit->setObjectName(control::indexedName(control::kUnitLabel, s));
        const int unitLeft = hasWideUnit(s) ? kWideUnitOffset : kUnitOffset;
        unit->setGeometry(QRect(cell + QPoint(twips(unitLeft), 0), unitSize(s)));

        options_[static_cast<std::size_t>(s)] = option;
        values_[static_cast<std::size_t>(s)] = value;
        units_[static_cast<std::size_t>(s)] = unit;
        if (tab < 0) {
            option->hide();
            value->hide();
            unit->hide();
        }
    }
}

// Builds the type labels on every tab before debug, Payload and Emergency included, which use
// their own label numbers 6 and 7. It then adds the two fixed texts and the debug tab's frame log
// and summary list.
void ParameterTabs::buildFixedTabs() {
    // Type labels on tabs 0 to 6.
    for (int t = 0; t < DebugTab; ++t) {
        auto* label = new QLabel(QStringLiteral("type %1").arg(tabLabelNumber(kTabs[static_cast<std::size_t>(t)])),
                                 canvases_[static_cast<std::size_t>(t)]);
        label->setObjectName(control::indexedName(control::kTabCountLabel, t));
        label->setGeometry(twips(11280), twips(5040), twips(495), twips(255));
        typeLabels_[static_cast<std::size_t>(t)] = label;
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(192, 192, 192));
        label->setPalette(pal);
    }

    // index is the group label's own number in its object name, not the tab.
    auto fixedText = [this](int tab, int index, const char* text, int width) {
        auto* label = new QLabel(QString::fromLatin1(text), canvases_[static_cast<std::size_t>(tab)]);
        label->setObjectName(control::indexedName(control::kGroupLabel, index));
        QFont f = label->font();
        f.setPointSizeF(12);
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        label->setPalette(pal);
        label->setGeometry(twips(120), twips(600), twips(width), twips(495));
        // A wider system font must not cut the text.
        if (label->sizeHint().width() > label->width()) label->resize(label->sizeHint().width(), label->height());
    };
    fixedText(PayloadTab, 2, "Payload data = 00 00 00 00 ....", 4695);
    fixedText(EmergencyTab, 3, "coming soon ...", 2415);

    QWidget* debug = canvases_[DebugTab];
    frameLog_ = new FrameLogText(debug);
    frameLog_->setObjectName(control::kFrameLog);
    frameLog_->setGeometry(twips(120), twips(480), twips(10095), twips(4815));
    frameLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frameLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    frameLog_->setFont(mono);
    // The view wraps frameLog_ and is the way lines are added to it.
    frameLogView_ = new FrameLogView(frameLog_);

    summaryList_ = new QListWidget(debug);
    summaryList_->setObjectName(control::kSummaryList);
    summaryList_->setGeometry(twips(10320), twips(480), twips(1455), twips(2595));
}

// Runs after buildSlotControls, since it measures options_[0] and sets fonts on every slot's
// controls and on the type labels.
void ParameterTabs::fitFonts() {
    // The grid was drawn for an 8-point font. The system font is taken as it
    // is when every name, unit and value fits its control, and made smaller
    // step by step until they do.
    QRadioButton* probe = options_[0];
    const QStyle* style = probe->style();
    // Text on an option button starts after the indicator and its spacing, so both widths go into
    // the fit test.
    const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, probe) +
                          style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, probe);
    QFont f = QApplication::font(probe);
    // A font sized in pixels reports no point size; 8.25 points is taken as the starting size
    // then.
    if (f.pointSizeF() <= 0) f.setPointSizeF(8.25);
    f = shrunkToFit(f, [&](const QFont& font) { return slotTextsFit(font, indicator); });

    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        options_[static_cast<std::size_t>(s)]->setFont(f);
        values_[static_cast<std::size_t>(s)]->setFont(f);
        QLabel* unit = units_[static_cast<std::size_t>(s)];
        unit->setFont(f);
        // The wide unit labels start under the value box's right edge: their
        // text keeps clear of it.
        if (hasWideUnit(s)) unit->setIndent(3);
        // Units may reach into the gap before the next column.
        const int need = QFontMetrics(f).horizontalAdvance(latin1(slotUnit(s))) + 1 + (hasWideUnit(s) ? 3 : 0);
        if (need > unit->width()) unit->resize(need, unit->height());
    }
    // Finds each type label by its object name, the same labels typeLabels_ holds.
    for (int t = 0; t < DebugTab; ++t) canvases_[static_cast<std::size_t>(t)]->findChild<QLabel*>(control::indexedName(control::kTabCountLabel, t))->setFont(f);
}

// Moves each canvas by the negative of its page's offset within the tab widget: a page at (2, 22)
// puts its canvas at (-2, -22), so canvas (0, 0) lies on the tab set's corner.
void ParameterTabs::alignCanvases() {
    for (int t = 0; t < TabCount; ++t) {
        QWidget* page = tabs_->widget(t);
        canvases_[static_cast<std::size_t>(t)]->move(-page->mapTo(tabs_, QPoint(0, 0)));
    }
}

}  // namespace orvek::ui
