/*
 * Builds and drives the record-browsing controls: the time-span, link and receive-time labels, the
 * chart frame with its "B" box, the record indicator and the browse scroll bar. Selecting a slot
 * sets the bar's range from the store's count for that slot's frame type; refreshRecordView then
 * fills every value box from record n of each type, colouring boxes by limit state and widening a
 * box or shrinking its font when a text does not fit. The bar's valueChanged drives
 * showBrowsePosition, so browseTo moves the view through the bar, while selectSlot and
 * showNewRecords hold its signals back while they set the range and refresh the view themselves.
 * Per-slot arrays (shownState_, plainBase_, widened_, builtWidth_, widest_) record what each box
 * shows now, so a refresh changes only what differs.
 */
#include "ui/record_browser.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <optional>

#include <QFontMetrics>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "ui/control_names.h"
#include "ui/parameter_tabs.h"
#include "ui/window_limits.h"
#include "ui/widget_support.h"
#include "ui/window_services.h"

namespace orvek::ui {

namespace {

constexpr QColor kStartBackground(240, 240, 240);
constexpr QColor kWhite(255, 255, 255);

// The largest size of font, at most its own, at which every sample fits the
// width (text margins of the control included in margin).
QFont fittingFont(const QFont& font, const QStringList& samples, int width, int margin) {
    return shrunkToFit(font, [&](const QFont& f) {
        const QFontMetrics fm(f);
        for (const QString& s : samples)
            if (fm.horizontalAdvance(s) + margin > width) return false;
        return true;
    });
}

}  // namespace

RecordBrowser::RecordBrowser(TelemetryStore& store, ParameterTabs& tabs, WindowServices& services, QWidget* parent,
                             std::string separator)
    : QObject(parent), store_(store), tabs_(tabs), services_(services), separator_(std::move(separator)) {
    // The separator counts as ASCII only if each of its bytes is below 0x80; any multi-byte UTF-8
    // separator turns this off and rules out the Latin-1 fast path in refreshRecordView.
    for (unsigned char c : separator_) asciiSeparator_ = asciiSeparator_ && c < 0x80;

    const QFont base = QApplication::font();
    // Only the shape of this sample matters: it sizes the label fonts for the widest timestamp
    // text.
    const QString sampleTime = QStringLiteral("2000-00-00 00:00:00");

    timeSpan_ = new QLabel(parent);
    timeSpan_->setObjectName(control::kTimeSpanLabel);
    timeSpan_->setGeometry(twips(120), twips(5640), twips(5535), twips(255));
    QFont bold = base;
    bold.setBold(true);
    // The bold font shrinks until the whole time-span line, holding two sample timestamps, fits
    // the label's width with 2 pixels of margin.
    timeSpan_->setFont(fittingFont(bold, {"time span: " + sampleTime + " -> " + sampleTime}, timeSpan_->width(), 2));

    link_ = new QLabel(parent);
    link_->setObjectName(control::kLinkLabel);
    link_->setGeometry(twips(6000), twips(5640), twips(2175), twips(255));
    link_->setFont(fittingFont(base, {"WWWWWW -> WWWWWW"}, link_->width(), 2));

    receiveTime_ = new QLabel(parent);
    receiveTime_->setObjectName(control::kReceiveTimeLabel);
    receiveTime_->setGeometry(twips(8880), twips(5640), twips(3015), twips(255));
    receiveTime_->setFont(fittingFont(base, {"RX Timestamp: " + sampleTime}, receiveTime_->width(), 2));

    chartFrame_ = new QGroupBox(parent);
    chartFrame_->setObjectName(control::kChartFrame);
    chartFrame_->setGeometry(twips(120), twips(6000), twips(11895), twips(4695));
    QFont caption = bold;
    // The caption grows by the ratio 9.75/8.25 over the application font: an 8.25-point base gives
    // 9.75 points.
    caption.setPointSizeF(base.pointSizeF() * 9.75 / 8.25);
    chartFrame_->setFont(caption);

    barChartBox_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
    barChartBox_->setObjectName(control::kBarChartBox);
    barChartBox_->setToolTip(QStringLiteral("Bar chart: the selected parameter's chart as bars instead of a line"));
    QFont plain = base;
    plain.setBold(false);
    plain.setPointSizeF(base.pointSizeF());
    barChartBox_->setFont(plain);
    barChartBox_->setGeometry(twips(11400), twips(4320), twips(375), twips(255));
    // When the box's preferred width exceeds its built width, it grows leftwards: its right edge
    // stays at 11400 + 375 = 11775 twips, and its y and height are kept.
    if (barChartBox_->sizeHint().width() > barChartBox_->width())
        barChartBox_->setGeometry(twips(11775) - barChartBox_->sizeHint().width(), barChartBox_->y(), barChartBox_->sizeHint().width(),
                            barChartBox_->height());
    connect(barChartBox_, &QCheckBox::clicked, this, &RecordBrowser::barChartBoxClicked);

    recordIndicator_ = new QLineEdit(parent);
    recordIndicator_->setObjectName(control::kRecordIndicator);
    recordIndicator_->setReadOnly(true);
    recordIndicator_->setGeometry(twips(9600), twips(10800), twips(1095), twips(285));
    // The margin is 10 here, not 2, because a line edit's frame and text margins take more room
    // than a label's.
    recordIndicator_->setFont(fittingFont(base, {"#1000 / 1000"}, recordIndicator_->width(), 10));
    recordIndicator_->setAutoFillBackground(true);
    QPalette indicatorColours = recordIndicator_->palette();
    indicatorColours.setColor(QPalette::Base, kStartBackground);
    recordIndicator_->setPalette(indicatorColours);

    // How many pixels a value text may take in a value box, and how many
    // characters of any value text always fit.
    {
        // Only value box 0 is measured; its font, text room and width stand for every slot in the
        // fields below.
        const QLineEdit* box = tabs_.valueBox(0);
        const QFontMetrics fm(box->font());
        valueRoom_ = lineEditTextRoom(box);
        int widest = 1;
        for (QChar c : QStringLiteral("0123456789-+.E") + QString::fromUtf8(separator_.c_str()))
            widest = std::max(widest, fm.horizontalAdvance(c));
        // The text room divided by the widest character a value text can hold (digits, sign,
        // point, E, separator): 60 pixels of room and a widest character of 7 pixels give 8
        // characters that fit whatever they are. A negative room gives 0.
        fitChars_ = static_cast<std::size_t>(std::max(0, valueRoom_) / widest);
        // This is the width a box needs beyond its text, added back whenever a longer text sets
        // the box's width.
        valuePadding_ = box->width() - valueRoom_;
        valueFont_ = box->font();
    }
    // Records each box's built width and the widest it may grow to, before any value text has
    // widened a box.
    measureFreeRoom();

    browseBar_ = new QScrollBar(Qt::Horizontal, parent);
    browseBar_->setObjectName(control::kBrowseBar);
    browseBar_->setGeometry(twips(10800), twips(10800), twips(1215), twips(375));
    // The bar starts at the single position 1; selectSlot and showNewRecords later set its maximum
    // to the record count.
    browseBar_->setRange(1, 1);
    browseBar_->setValue(1);
    browseBar_->setSingleStep(1);
    browseBar_->setPageStep(1);
    browseBar_->setTracking(true);  // follows the thumb while it is dragged
    // Every change of position, whether by the user or by browseTo, shows the record; callers that
    // must not trigger this hold a QSignalBlocker.
    connect(browseBar_, &QScrollBar::valueChanged, this, [this] { showBrowsePosition(); });
}

void RecordBrowser::selectSlot(SlotIndex s) {
    // An out-of-range slot is ignored and the selection stays as it was.
    if (s < 0 || s >= kSlotCount) return;
    selected_ = s;

    // The caption comes from the catalogue, not from the tab's option.
    const QString name = latin1(slotName(s));
    const QString unit = latin1(slotUnit(s));
    chartFrame_->setTitle(unit.isEmpty() ? name : name + " (" + unit + ")");

    // Every other value box turns white; the selected one keeps its colour.
    QButtonGroup* group = tabs_.optionGroup();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for a moment; this clears the old choice without checking another button.
    if (QAbstractButton* chosen = group->checkedButton(); chosen && chosen != tabs_.option(s)) {
        group->setExclusive(false);
        chosen->setChecked(false);
        group->setExclusive(true);
    }
    for (SlotIndex i = 0; i < kSlotCount; ++i) {
        if (i == s) continue;
        QLineEdit* box = tabs_.valueBox(i);
        // A box showing a limit state keeps that state's colour; only plainBase_, the colour
        // paintState restores on GREEN, becomes white.
        if (shownState_[static_cast<std::size_t>(i)] != LimitState::Green) {
            // The state's colour stays; white comes back with GREEN.
            plainBase_[static_cast<std::size_t>(i)] = kWhite;
            continue;
        }
        // The comparison skips the palette change, and the repaint it causes, when the box is
        // already white.
        if (box->palette().color(QPalette::Base) != kWhite) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::Base, kWhite);
            box->setPalette(pal);
        }
    }

    // When the slot has no frame type, the bar's range and upperEnd_ stay as they were.
    if (const std::optional<FrameType> type = typeOfSlot(s)) {
        // A count of 0 lies below the lowest value 1: the bar then keeps the
        // single position 1 and the indicator names the count.
        upperEnd_ = store_.count(*type);
        // Signals are held back so that a smaller maximum, which may cut the bar's value, does not
        // run showBrowsePosition; the indicator and view are set right after anyway.
        const QSignalBlocker block(browseBar_);
        browseBar_->setMaximum(upperEnd_ < 1 ? 1 : upperEnd_);
    }
    // The indicator takes upperEnd_, not the bar's maximum, so a count of 0 shows "#1 / 0" while
    // the bar stays at 1.
    setRecordIndicator(browseBar_->value(), upperEnd_);
    refreshRecordView(browseBar_->value());

    // If s lies in any triple that starts at an entry of kAocsVectorFirstSlots, the three slots
    // are charted together; a slot outside every triple emits no chart in this case.
    if (services_.shiftOrRightButtonNewlyHeld()) {
        for (SlotIndex first : kAocsVectorFirstSlots)
            if (s >= first && s <= first + 2) emit tripleChartWanted(first, first + 1, first + 2);
    } else {
        emit singleChartWanted(s);
    }
}

void RecordBrowser::showBrowsePosition() {
    // When the selected slot has no frame type, a move of the bar changes nothing.
    const std::optional<FrameType> type = typeOfSlot(selected_);
    if (!type) return;
    setRecordIndicator(browseBar_->value(), store_.count(*type));
    refreshRecordView(browseBar_->value());
}

void RecordBrowser::refreshRecordView(int n) {
    // n is a 1-based record number.
    if (n < 1 || n > kHistoryCapacity) return;  // no such record: every box keeps its text

    char buf[kValueTextMax];
    // Limits apply to the records there are; the worst state of each type
    // goes onto its tab's caption.
    std::array<bool, kTypeCount> present{};
    // A type's limits apply only when some limits are set and record n exists for that type: with
    // 3 records of a type, n = 5 leaves its boxes GREEN.
    for (const FrameType t : kAllFrameTypes) present[typeIndex(t)] = anyLimits_ && n <= store_.count(t);
    std::array<LimitState, kTypeCount> worst{};
    for (SlotIndex i = 0; i < kSlotCount; ++i) {
        if (i == kUnusedSlot) continue;
        const FrameType type = *typeOfSlot(i);
        const TelemetryRecord& rec = store_.record(type, n);
        const std::size_t k = static_cast<std::size_t>(i);
        const double value = rec.values[k];
        // buf now holds len bytes of value text, read below as UTF-8 or as Latin-1.
        const std::size_t len = formatValueText(value, separator_, buf);
        QLineEdit* box = tabs_.valueBox(i);
        LimitState state = LimitState::Green;
        if (limited_[k] && present[typeIndex(type)]) {
            state = classifyValue(limitOf_[k], value);
            LimitState& w = worst[typeIndex(type)];
            // The most severe state per type, by limitSeverity, goes to that type's tab caption
            // after the loop.
            if (limitSeverity(state) > limitSeverity(w)) w = state;
        }
        // paintState runs only on a change, so the box's GREEN colour is saved once, when the box
        // first leaves GREEN.
        if (state != shownState_[k]) paintState(i, state);
        if (state != LimitState::Green) {
            const QString whole = QString::fromUtf8(buf, static_cast<qsizetype>(len));
            QString tip = whole + QStringLiteral(": ") + QString::fromLatin1(limitStateName(state));
            // When limitOfState names a crossed limit, the tip also gives that limit's name and
            // value, for example "12.5: <state> (<limit> 10)".
            if (const CrossedLimit limit = limitOfState(limitOf_[k], state); !limit.name.empty())
                tip += QStringLiteral(" (%1 %2)")
                           .arg(QString::fromLatin1(limit.name.data(), static_cast<qsizetype>(limit.name.size())),
                                QString::fromStdString(valueText(limit.value, separator_)));
            // An equal tip means the same text and state are already shown, so the box is left
            // alone.
            if (box->toolTip() == tip) continue;
            showWideValue(i, value, whole, limitMark(state), tip);
            continue;
        }
        // Most boxes keep their text from one record to the next: comparing
        // is far cheaper than setting a line edit's text.
        if (len <= fitChars_ && asciiSeparator_) {
            const QLatin1StringView text(buf, static_cast<qsizetype>(len));
            // A box widened by an earlier long value gets its built width and font back first.
            if (widened_[static_cast<std::size_t>(i)]) restoreValueBox(i);
            // For a short value the text and the tip are equal; if either differs, for example a
            // tip left over from a limit state, both are rewritten.
            if (box->text() == text && box->toolTip() == text) continue;
            const QString s(text);
            box->setText(s);
            box->setToolTip(s);
            continue;
        }
        // Longer texts, and every text when the separator is not ASCII, are compared with the tool
        // tip, which holds the whole text even when the box shows a shortened one.
        const QString whole = QString::fromUtf8(buf, static_cast<qsizetype>(len));
        if (box->toolTip() == whole) continue;
        showWideValue(i, value, whole);
    }

    for (const FrameType t : kAllFrameTypes) {
        tabs_.showRecordPresence(t, n, store_.count(t));
        tabs_.showLimitState(t, worst[typeIndex(t)]);
    }

    // The labels describe the selected slot's type, the one whose count the
    // record indicator shows.
    const std::optional<FrameType> type = typeOfSlot(selected_);
    if (!type) return;
    const int count = store_.count(*type);
    if (count < 1) {
        // No record of this type (an open command that found no frame, say):
        // nothing from an earlier file may stay beside the empty boxes.
        timeSpan_->clear();
        link_->clear();
        receiveTime_->clear();
        return;
    }
    // The time span runs from the selected type's first record to its last, whatever n is.
    setLabelText(timeSpan_, "time span: " + latin1(store_.record(*type, 1).timestamp) + " -> " +
                                latin1(store_.record(*type, count).timestamp));
    const TelemetryRecord& rec = store_.record(*type, n);
    setLabelText(link_, latin1(rec.link));
    setLabelText(receiveTime_, "RX Timestamp: " + latin1(rec.timestamp));
}

bool RecordBrowser::isIntegerField(SlotIndex s) {
    const FieldSpec* field = fieldOfSlot(s);
    // An F32 field or any scaled field is not an integer; an unscaled field with another encoding
    // is.
    return field && field->encoding != FieldEncoding::F32 && field->scale == Scale::None;
}

bool RecordBrowser::isStatusWord(SlotIndex s) {
    const FieldSpec* field = fieldOfSlot(s);
    // A status word needs a known field with no unit and an integer encoding; its name then
    // decides.
    if (!field || !field->unit.empty() || !isIntegerField(s)) return false;
    const std::string_view name = field->name;
    // STATUS or HEALTH in the name qualifies; ERROR qualifies only without COUNT, so an error
    // counter stays decimal.
    return name.find("STATUS") != std::string_view::npos || name.find("HEALTH") != std::string_view::npos ||
           (name.find("ERROR") != std::string_view::npos && name.find("COUNT") == std::string_view::npos);
}

void RecordBrowser::measureFreeRoom() {
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        QLineEdit* box = tabs_.valueBox(s);
        const std::size_t k = static_cast<std::size_t>(s);
        // Both widths start at the built width, so a slot skipped below can never grow.
        builtWidth_[k] = box->width();
        widest_[k] = box->width();
        QWidget* canvas = box->parentWidget();
        if (s == kUnusedSlot || !canvas) continue;
        // The tab page's right edge, then every control on the same rows to
        // the right; a unit label without a unit takes no room.
        int right = tabs_.tabs()->width() - 6;
        const QRect r = box->geometry();
        for (QWidget* other : canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only direct children that start at or past the box's right edge and overlap its rows
            // vertically can stop the growth.
            if (other == box || other->x() < r.right()) continue;
            if (other->y() > r.bottom() || other->geometry().bottom() < r.top()) continue;
            bool empty = false;
            for (SlotIndex u = 0; u < kSlotCount; ++u)
                if (tabs_.unitLabel(u) == other) empty = slotUnit(u).empty();
            if (empty) continue;
            // A 3-pixel gap is kept before the nearest such control.
            right = std::min(right, other->x() - 3);
        }
        // A box is never made narrower than built, even when the room found is smaller.
        widest_[k] = std::max(box->width(), right - r.left());
    }
}

void RecordBrowser::restoreValueBox(SlotIndex s) {
    QLineEdit* box = tabs_.valueBox(s);
    box->setFont(valueFont_);
    // Font, width and widened_ are reset together, so the fast path in refreshRecordView can write
    // into the box.
    box->resize(builtWidth_[static_cast<std::size_t>(s)], box->height());
    widened_[static_cast<std::size_t>(s)] = false;
}

void RecordBrowser::setLimits(const LimitSet& limits) {
    // Each call starts from no limits; limitOf_ is not cleared, because it is read only for slots
    // whose limited_ is true.
    limited_ = {};
    anyLimits_ = false;
    for (const ParameterLimits& l : limits.entries) {
        // Entries outside the slot range, on the unused slot, disabled or without any limit are
        // skipped; a later entry for the same slot replaces an earlier one.
        if (l.slot < 0 || l.slot >= kSlotCount || l.slot == kUnusedSlot || !l.enabled || !l.hasAnyLimit()) continue;
        limited_[static_cast<std::size_t>(l.slot)] = true;
        limitOf_[static_cast<std::size_t>(l.slot)] = l;
        anyLimits_ = true;
    }
}

void RecordBrowser::clearLimitStates() {
    for (SlotIndex s = 0; s < kSlotCount; ++s)
        if (shownState_[static_cast<std::size_t>(s)] != LimitState::Green) {
            // Only boxes out of GREEN are repainted and emptied; the cleared text and tip differ
            // from any value, so the next refresh writes them again.
            paintState(s, LimitState::Green);
            QLineEdit* box = tabs_.valueBox(s);
            box->clear();
            box->setToolTip(QString());
        }
    for (const FrameType t : kAllFrameTypes) tabs_.showLimitState(t, LimitState::Green);
}

void RecordBrowser::paintState(SlotIndex s, LimitState state) {
    const std::size_t k = static_cast<std::size_t>(s);
    QLineEdit* box = tabs_.valueBox(s);
    QPalette pal = box->palette();
    // The colour is saved only when a box leaves GREEN, so a path GREEN, then one state, then
    // another still ends with the original colour.
    if (shownState_[k] == LimitState::Green) plainBase_[k] = pal.color(QPalette::Base);
    pal.setColor(QPalette::Base, state == LimitState::Green ? plainBase_[k] : limitColour(state));
    box->setPalette(pal);
    shownState_[k] = state;
}

void RecordBrowser::showWideValue(SlotIndex s, double value, const QString& whole, const QString& mark,
                                  const QString& toolTip) {
    QLineEdit* box = tabs_.valueBox(s);
    const std::size_t k = static_cast<std::size_t>(s);
    // An integer needs an integer field holding a finite whole value below 1e15 in magnitude; such
    // a value is shown whole and never rounded.
    const bool integer =
        isIntegerField(s) && std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15;
    // What the box should show: an integer whole, else up to 8 significant digits.
    QString target = whole;
    if (!integer) {
        // Counts the digits before any exponent, skipping non-digits and leading zeros:
        // "0.00123456789" has 9 and fails, "-1.2345678E+05" has 8 and passes.
        const auto atMostEight = [](std::string_view t) {
            int digits = 0;
            bool leading = true;
            for (char c : t) {
                if (c == 'E') break;
                if (c < '0' || c > '9') continue;
                if (c != '0') leading = false;
                if (!leading) ++digits;
            }
            return digits <= 8;
        };
        target = QString::fromStdString(fittedValueText(value, separator_, atMostEight));
    }
    // Font sizes from the box's own down to the smallest allowed.
    QList<QFont> fonts;
    // A pixel-sized font reports a point size of -1, so it is treated as 8 points.
    const qreal points = valueFont_.pointSizeF() > 0 ? valueFont_.pointSizeF() : 8.0;
    const qreal smallest = points * (integer ? kSmallestIntegerFont : kSmallestValueFont);
    // Sizes step down by half a point and end with the smallest size itself: 8 points for a
    // non-integer gives 8, 7.5, 7, 6.5, then 6.
    for (qreal p = points; p > smallest; p -= 0.5) {
        QFont f = valueFont_;
        f.setPointSizeF(p);
        fonts << f;
    }
    QFont last = valueFont_;
    last.setPointSizeF(smallest);
    fonts << last;
    const auto place = [&](const QString& text) {
        for (const QFont& f : fonts) {
            // Fonts are tried from the largest, measuring the mark and text together; the first
            // whose need fits widest_ wins, and the box grows to that need but never below its
            // built width.
            const int need = QFontMetrics(f).horizontalAdvance(mark + text) + valuePadding_;
            if (need > widest_[k]) continue;
            box->setFont(f);
            box->resize(std::max(builtWidth_[k], need), box->height());
            return true;
        }
        return false;
    };
    QString shown = target;
    bool placed = place(target);
    // Only a non-negative integer status word falls back to upper-case hex, for example 255 as
    // "0xFF", which is then tried through every font again.
    if (!placed && integer && isStatusWord(s) && value >= 0) {
        shown = QStringLiteral("0x") + QString::number(static_cast<qulonglong>(value), 16).toUpper();
        placed = place(shown);
    }
    if (!placed) {
        // Nothing fits whole: the widest box at the smallest font, the value
        // rounded to what fits there.
        const QFont& f = fonts.isEmpty() ? valueFont_ : fonts.last();
        const QFontMetrics fm(f);
        const int room = widest_[k] - valuePadding_ - fm.horizontalAdvance(mark);
        shown = QString::fromStdString(fittedValueText(value, separator_, [&](std::string_view t) {
            return fm.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))) <= room;
        }));
        box->setFont(f);
        box->resize(widest_[k], box->height());
    }
    // widened_ is set whenever the width or font differs from as built, telling the fast path to
    // restore the box before writing a short value.
    widened_[k] = box->width() != builtWidth_[k] || box->font() != valueFont_;
    box->setText(mark + shown);
    // The cursor at 0 keeps the start of a long text in view.
    box->setCursorPosition(0);
    // The tip keeps the whole decimal text even when the box shows hex or a rounded value.
    box->setToolTip(toolTip.isEmpty() ? whole : toolTip);
}

void RecordBrowser::showNewRecords(const std::array<int, kTypeCount>& shownBefore) {
    const std::optional<FrameType> type = typeOfSlot(selected_);
    const int count = type ? store_.count(*type) : 0;
    // At the newest record (or before the first): follow the new ones.
    const bool follow = type && browsePosition() >= shownBefore[typeIndex(*type)];
    {
        // The move happens with signals held back, so selectSlot shows the result once instead of
        // a second refresh running here.
        const QSignalBlocker block(browseBar_);
        browseBar_->setMaximum(count < 1 ? 1 : count);
        if (follow && count >= 1) browseBar_->setValue(count);
    }
    // selectSlot also emits the chart signal for the selection again.
    selectSlot(selected_);  // range, indicator, record view and chart
}

void RecordBrowser::browseTo(int n) {
    // The bar's valueChanged shows the record.
    browseBar_->setValue(std::clamp(n, browseBar_->minimum(), browseBar_->maximum()));
}

int RecordBrowser::browsePosition() const { return browseBar_->value(); }

QRect RecordBrowser::chartGeometry() { return {twips(120), twips(240), twips(11655), twips(4335)}; }

void RecordBrowser::setChartWidget(QWidget* chart) {
    chart->setParent(chartFrame_);
    // The bold caption of the frame may be taller than the room above the
    // chart; the chart then starts below it and keeps its bottom edge.
    QRect area = chartGeometry();
    // For example, a caption 17 pixels high moves the top down to 19 when chartGeometry's top is
    // smaller; the bottom stays, so the chart becomes shorter.
    area.setTop(std::max(area.top(), QFontMetrics(chartFrame_->font()).height() + 2));
    chart->setGeometry(area);
    // Not the caption's bold font.
    const QFont base = QApplication::font();
    QFont plain = base;
    plain.setBold(false);
    plain.setPointSizeF(base.pointSizeF());
    chart->setFont(plain);
    chart->show();
    // The chart is added after the "B" box and would stack above it; raising the box keeps it on
    // top.
    barChartBox_->raise();
}

void RecordBrowser::setRecordIndicator(int position, int upper) {
    const QString text = QStringLiteral("#%1 / %2").arg(position).arg(upper);
    if (recordIndicator_->text() != text) recordIndicator_->setText(text);
    // recordInView is emitted on every call, even when the text stays the same.
    emit recordInView(position);
}

void RecordBrowser::setLabelText(QLabel* label, const QString& text) {
    // Setting the text only when it changes spares a relayout and repaint when browsing leaves the
    // label as it was.
    if (label->text() != text) label->setText(text);
}

}  // namespace orvek::ui
