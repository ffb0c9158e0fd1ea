// Every value box of every record, as the user reads it: the sample pass and
// a pass of extreme values (every field filled with each byte 0 to 255, and
// random bytes). An integer is shown whole (a status word may be in hex when
// its decimal does not fit even in its widest box at its smallest font),
// any other value with all its significant digits up to 8 where its widest
// box at its smallest font has room for them, and no text is cut off. The
// tool tip keeps the whole decimal text.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <string>

#include "core/catalogue.h"
#include "core/value_text.h"
#include "kiss_bytes.h"
#include "telemetry_frame.h"
#include "ui/main_window.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui/widget_support.h"
#include "ui_test_support.h"

namespace {

using orvek::ui::RecordBrowser;

// Significant digits of a value text (the exponent not counted).
int significantDigits(const QString& text) {
    int digits = 0;
    bool leading = true;
    for (QChar c : text) {
        if (c == 'E') break;
        if (!c.isDigit()) continue;
        if (c != '0') leading = false;
        if (!leading) ++digits;
    }
    return digits;
}

// An extreme pass: for each frame type 256 frames filled with one byte each,
// then 60 of random bytes.
std::string extremePass() {
    std::string bytes;
    std::mt19937 random(24);
    for (const orvek::FrameTypeInfo& type : orvek::frameTypes()) {
        bytes += orvek::test::kissFrames(type.typeByte, 256, 0);
        for (int i = 0; i < 60; ++i) {
            std::vector<std::uint8_t> frame = orvek::test::telemetryFrame(type.typeByte, 259);
            for (std::size_t b = orvek::test::kFirstFieldIndex - 1; b < frame.size(); ++b)
                frame[b] = static_cast<std::uint8_t>(random());
            bytes += orvek::test::kissTimeFrame("2024-03-02 11:00:00");
            bytes += orvek::test::kissFrame(orvek::test::kKissDataCommand,
                                             std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
        }
    }
    return bytes;
}

class ValueBoxesTest : public ::testing::Test {
protected:
    // Walks every record and checks every box; returns the number of checks.
    int walkAndCheck(const QString& file) {
        orvek::ui::MainWindow window(".");
        window.show();
        window.openFiles({file});
        RecordBrowser& browser = window.browser();
        const orvek::TelemetryStore& store = window.store();
        int largest = 0;
        for (orvek::FrameType t : orvek::kAllFrameTypes) largest = std::max(largest, store.count(t));
        EXPECT_GT(largest, 0);
        int checks = 0;
        EXPECT_EQ(browser.scrollBar()->maximum(), largest);
        for (int n = 1; n <= largest; ++n) {
            browser.browseTo(n);
            for (orvek::SlotIndex s = 0; s < orvek::kSlotCount; ++s) {
                if (s == orvek::kUnusedSlot) continue;
                const orvek::FrameType type = *orvek::typeOfSlot(s);
                if (n > store.count(type)) continue;
                const double v = store.record(type, n).values[static_cast<std::size_t>(s)];
                checkBox(window, s, v, n);
                ++checks;
                if (::testing::Test::HasFailure()) return checks;
            }
        }
        return checks;
    }

    void checkBox(orvek::ui::MainWindow& window, orvek::SlotIndex s, double v, int n) {
        QLineEdit* box = window.parameterTabs().valueBox(s);
        const QString whole = QString::fromStdString(orvek::valueText(v, "."));
        const QString text = box->text();
        SCOPED_TRACE(testing::Message() << orvek::slotName(s) << " record " << n << " value " << whole.toStdString()
                                        << " shown " << text.toStdString());
        EXPECT_EQ(box->toolTip(), whole);
        // Nothing cut off.
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(text), orvek::ui::lineEditTextRoom(box));
        // The box stays within its room.
        EXPECT_LE(box->width(), window.browser().widestValueBox(s));

        // The smallest font and widest box: what the room allows at best.
        const bool integer = RecordBrowser::isIntegerField(s) && v == std::trunc(v) && std::fabs(v) < 1e15;
        QFont smallest = box->font();
        const QFont built = window.parameterTabs().valueBox(orvek::kUnusedSlot)->font();
        smallest.setPointSizeF(built.pointSizeF() *
                               (integer ? RecordBrowser::kSmallestIntegerFont : RecordBrowser::kSmallestValueFont));
        const int padding = box->width() - orvek::ui::lineEditTextRoom(box);
        const int bestRoom = window.browser().widestValueBox(s) - padding;
        const auto fitsAtBest = [&](const QString& t) {
            return QFontMetrics(smallest).horizontalAdvance(t) <= bestRoom;
        };

        if (integer) {
            if (text == whole) return;
            ASSERT_TRUE(RecordBrowser::isStatusWord(s) && v >= 0) << "an integer not shown whole";
            EXPECT_EQ(text, "0x" + QString::number(static_cast<qulonglong>(v), 16).toUpper());
            EXPECT_FALSE(fitsAtBest(whole)) << "hex where the decimal would fit";
            return;
        }
        const QString eight = QString::fromStdString(orvek::fittedValueText(v, ".", [](std::string_view t) {
            return significantDigits(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()))) <= 8;
        }));
        if (fitsAtBest(eight)) {
            EXPECT_EQ(significantDigits(text), significantDigits(eight));
            EXPECT_EQ(text, eight);
        } else {
            // Rounded, never cut: the text still reads as the value.
            bool ok = false;
            const double shown = text.toDouble(&ok);
            ASSERT_TRUE(ok);
            EXPECT_NEAR(shown, v, std::fabs(v) * 0.5);
        }
    }
};

TEST_F(ValueBoxesTest, EveryRecordOfTheSamplePass) {
    const int checks = walkAndCheck(QStringLiteral(ORVEK_TEST_DATA "/../../examples/sample-pass.kss"));
    EXPECT_GT(checks, 300 * 200);
}

TEST_F(ValueBoxesTest, EveryRecordOfAPassOfExtremeValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    orvek::test::writeFile(dir.filePath("extreme.kss"), extremePass());
    const int checks = walkAndCheck(dir.filePath("extreme.kss"));
    EXPECT_GT(checks, 256 * 200);
}

// The values the eye misses most: large counters and status words.
TEST_F(ValueBoxesTest, LargeCountersAndStatusWordsAreShownWhole) {
    orvek::ui::MainWindow window(".");
    window.show();
    window.openFiles({QStringLiteral(ORVEK_TEST_DATA "/../../examples/sample-pass.kss")});
    for (const char* name : {"OBD_POWER_TIME", "OBD_EQUIPMENT_STATUS", "OBD_EQUIPMENT_HEALTH", "PM_EQ_PL_STATUS"}) {
        SCOPED_TRACE(name);
        orvek::SlotIndex slot = -1;
        for (orvek::SlotIndex s = 0; s < orvek::kSlotCount; ++s)
            if (orvek::slotName(s) == name) slot = s;
        ASSERT_GE(slot, 0);
        QLineEdit* box = window.parameterTabs().valueBox(slot);
        EXPECT_FALSE(box->text().contains('E')) << box->text().toStdString();
        EXPECT_EQ(box->text(), box->toolTip());
    }
}

}  // namespace
