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
#include <algorithm>
#include <optional>

#include <QFontMetrics>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "ui/parameter_tabs.h"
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
    for (unsigned char c : separator_) asciiSeparator_ = asciiSeparator_ && c < 0x80;

    const QFont base = QApplication::font();
    const QString sampleTime = QStringLiteral("2000-00-00 00:00:00");

    timeSpan_ = new QLabel(parent);
    timeSpan_->setObjectName("Label3");
    timeSpan_->setGeometry(twips(120), twips(5640), twips(5535), twips(255));
    QFont bold = base;
    bold.setBold(true);
    timeSpan_->setFont(fittingFont(bold, {"time span: " + sampleTime + " -> " + sampleTime}, timeSpan_->width(), 2));

    link_ = new QLabel(parent);
    link_->setObjectName("Label4");
    link_->setGeometry(twips(6000), twips(5640), twips(2175), twips(255));
    link_->setFont(fittingFont(base, {"WWWWWW -> WWWWWW"}, link_->width(), 2));

    receiveTime_ = new QLabel(parent);
    receiveTime_->setObjectName("Label10");
    receiveTime_->setGeometry(twips(8880), twips(5640), twips(3015), twips(255));
    receiveTime_->setFont(fittingFont(base, {"RX Timestamp: " + sampleTime}, receiveTime_->width(), 2));

    chartFrame_ = new QGroupBox(parent);
    chartFrame_->setObjectName("Frame1");
    chartFrame_->setGeometry(twips(120), twips(6000), twips(11895), twips(4695));
    QFont caption = bold;
    caption.setPointSizeF(base.pointSizeF() * 9.75 / 8.25);
    chartFrame_->setFont(caption);

    barChartBox_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
    barChartBox_->setObjectName("Check1");
    barChartBox_->setToolTip(QStringLiteral("Bar chart: the selected parameter's chart as bars instead of a line"));
    QFont plain = base;
    plain.setBold(false);
    plain.setPointSizeF(base.pointSizeF());
    barChartBox_->setFont(plain);
    barChartBox_->setGeometry(twips(11400), twips(4320), twips(375), twips(255));
    if (barChartBox_->sizeHint().width() > barChartBox_->width())
        barChartBox_->setGeometry(twips(11775) - barChartBox_->sizeHint().width(), barChartBox_->y(), barChartBox_->sizeHint().width(),
                            barChartBox_->height());
    connect(barChartBox_, &QCheckBox::clicked, this, &RecordBrowser::barChartBoxClicked);

    recordIndicator_ = new QLineEdit(parent);
    recordIndicator_->setObjectName("Text2");
    recordIndicator_->setReadOnly(true);
    recordIndicator_->setGeometry(twips(9600), twips(10800), twips(1095), twips(285));
    recordIndicator_->setFont(fittingFont(base, {"#1000 / 1000"}, recordIndicator_->width(), 10));
    recordIndicator_->setAutoFillBackground(true);
    QPalette indicatorColours = recordIndicator_->palette();
    indicatorColours.setColor(QPalette::Base, kStartBackground);
    recordIndicator_->setPalette(indicatorColours);

    // How many pixels a value text may take in a value box, and how many
    // characters of any value text always fit.
    {
        const QLineEdit* box = tabs_.valueBox(0);
        const QFontMetrics fm(box->font());
        valueRoom_ = lineEditTextRoom(box);
        int widest = 1;
        for (QChar c : QStringLiteral("0123456789-+.E") + QString::fromUtf8(separator_.c_str()))
            widest = std::max(widest, fm.horizontalAdvance(c));
        fitChars_ = static_cast<std::size_t>(std::max(0, valueRoom_) / widest);
    }

    browseBar_ = new QScrollBar(Qt::Horizontal, parent);
    browseBar_->setObjectName("HScroll1");
    browseBar_->setGeometry(twips(10800), twips(10800), twips(1215), twips(375));
    browseBar_->setRange(1, 1);
    browseBar_->setValue(1);
    browseBar_->setSingleStep(1);
    browseBar_->setPageStep(1);
    browseBar_->setTracking(true);  // follows the thumb while it is dragged
    connect(browseBar_, &QScrollBar::valueChanged, this, [this] { showBrowsePosition(); });
}

void RecordBrowser::selectSlot(SlotIndex s) {
    if (s < 0 || s >= kSlotCount) return;
    selected_ = s;

    const QString name = tabs_.option(s)->text();
    const QString unit = tabs_.unitLabel(s)->text();
    chartFrame_->setTitle(unit.isEmpty() ? name : name + " (" + unit + ")");

    // Every other value box turns white; the selected one keeps its colour.
    QButtonGroup* group = tabs_.optionGroup();
    if (QAbstractButton* chosen = group->checkedButton(); chosen && chosen != tabs_.option(s)) {
        group->setExclusive(false);
        chosen->setChecked(false);
        group->setExclusive(true);
    }
    for (SlotIndex i = 0; i < kSlotCount; ++i) {
        if (i == s) continue;
        QLineEdit* box = tabs_.valueBox(i);
        if (box->palette().color(QPalette::Base) != kWhite) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::Base, kWhite);
            box->setPalette(pal);
        }
    }

    if (const std::optional<FrameType> type = typeOfSlot(s)) {
        // A count of 0 lies below the lowest value 1: the bar then keeps the
        // single position 1 and the indicator names the count.
        upperEnd_ = store_.count(*type);
        const QSignalBlocker block(browseBar_);
        browseBar_->setMaximum(upperEnd_ < 1 ? 1 : upperEnd_);
    }
    setRecordIndicator(browseBar_->value(), upperEnd_);
    refreshRecordView(browseBar_->value());

    if (services_.shiftOrRightButtonNewlyHeld()) {
        for (SlotIndex first : kAocsVectorFirstSlots)
            if (s >= first && s <= first + 2) emit tripleChartWanted(first, first + 1, first + 2);
    } else {
        emit singleChartWanted(s);
    }
}

void RecordBrowser::showBrowsePosition() {
    const std::optional<FrameType> type = typeOfSlot(selected_);
    if (!type) return;
    setRecordIndicator(browseBar_->value(), store_.count(*type));
    refreshRecordView(browseBar_->value());
}

void RecordBrowser::refreshRecordView(int n) {
    if (n < 1 || n > kHistoryCapacity) return;  // no such record: every box keeps its text

    char buf[kValueTextMax];
    for (SlotIndex i = 0; i < kSlotCount; ++i) {
        if (i == kUnusedSlot) continue;
        const TelemetryRecord& rec = store_.record(*typeOfSlot(i), n);
        const std::size_t len = formatValueText(rec.values[static_cast<std::size_t>(i)], separator_, buf);
        QLineEdit* box = tabs_.valueBox(i);
        // Most boxes keep their text from one record to the next: comparing
        // is far cheaper than setting a line edit's text.
        if (len <= fitChars_ && asciiSeparator_) {
            const QLatin1StringView text(buf, static_cast<qsizetype>(len));
            if (box->text() == text && box->toolTip() == text) continue;
            const QString s(text);
            box->setText(s);
            box->setToolTip(s);
            continue;
        }
        const QString whole = QString::fromUtf8(buf, static_cast<qsizetype>(len));
        if (box->toolTip() == whole) continue;
        // A value text too wide for its box is shown rounded to what fits,
        // never cut; the tool tip holds the whole text.
        QString shown = whole;
        if (len > fitChars_) {
            const QFontMetrics fm(box->font());
            shown = QString::fromStdString(fittedValueText(
                rec.values[static_cast<std::size_t>(i)], separator_,
                [&](std::string_view t) { return fm.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))) <= valueRoom_; }));
        }
        box->setText(shown);
        box->setCursorPosition(0);
        box->setToolTip(whole);
    }

    for (const FrameType t : kAllFrameTypes) tabs_.showRecordPresence(t, n, store_.count(t));

    // The labels describe the selected slot's type, the one whose count the
    // record indicator shows.
    const std::optional<FrameType> type = typeOfSlot(selected_);
    if (!type) return;
    const int count = store_.count(*type);
    if (count >= 1)
        setLabelText(timeSpan_, "time span: " + latin1(store_.record(*type, 1).timestamp) + " -> " +
                                    latin1(store_.record(*type, count).timestamp));
    const TelemetryRecord& rec = store_.record(*type, n);
    setLabelText(link_, latin1(rec.link));
    setLabelText(receiveTime_, "RX Timestamp: " + latin1(rec.timestamp));
}

void RecordBrowser::showNewRecords(const std::array<int, kTypeCount>& shownBefore) {
    const std::optional<FrameType> type = typeOfSlot(selected_);
    const int count = type ? store_.count(*type) : 0;
    // At the newest record (or before the first): follow the new ones.
    const bool follow = type && browsePosition() >= shownBefore[typeIndex(*type)];
    {
        const QSignalBlocker block(browseBar_);
        browseBar_->setMaximum(count < 1 ? 1 : count);
        if (follow && count >= 1) browseBar_->setValue(count);
    }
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
    area.setTop(std::max(area.top(), QFontMetrics(chartFrame_->font()).height() + 2));
    chart->setGeometry(area);
    // Not the caption's bold font.
    const QFont base = QApplication::font();
    QFont plain = base;
    plain.setBold(false);
    plain.setPointSizeF(base.pointSizeF());
    chart->setFont(plain);
    chart->show();
    barChartBox_->raise();
}

void RecordBrowser::setRecordIndicator(int position, int upper) {
    const QString text = QStringLiteral("#%1 / %2").arg(position).arg(upper);
    if (recordIndicator_->text() != text) recordIndicator_->setText(text);
    emit recordInView(position);
}

void RecordBrowser::setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace orvek::ui
