// "Write TLM File" and "Write CSV File" from the menu: what they write, and
// what the status box says afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "export/tlm_report.h"
#include "ui/export_commands.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/record_browser.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;
using orvek::test::readFile;

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = orvek::test::windowWithStandIn(services);
        // The export's message about failed files is kept; any other is a failure.
        services->onMessage = [this](orvek::ui::MessageKind, const QString&, const QString& text) {
            if (text.startsWith("Not every CSV file could be written:"))
                messages << text;
            else
                ADD_FAILURE() << text.toStdString();
        };
    }
    // 12 OBDH records (markers 1 to 12) and 8 Power records (51 to 58).
    void readPass() {
        orvek::test::writeFile(dir.filePath("pass.kss"), kissFrames(5, 12, 1) + kissFrames(4, 8, 51));
        window->openFiles({dir.filePath("pass.kss")});
    }
    void trigger(const char* action) { child<QAction>(window.get(), action)->trigger(); }
    QString status() { return child<QLineEdit>(window.get(), "Text4")->text(); }
    QStringList filesInDir() { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    std::unique_ptr<orvek::ui::MainWindow> window;
    QStringList messages;  // of the export commands
    orvek::test::StandInServices* services = nullptr;
};

TEST_F(ExportTest, WithoutAnInputFileNothingIsWritten) {
    for (const char* action : {"WriteTLMFile", "WriteCSVFile"}) {
        child<QLineEdit>(window.get(), "Text4")->setText("before");
        trigger(action);
        EXPECT_EQ(status(), "no input file") << action;
    }
    EXPECT_TRUE(filesInDir().isEmpty());
}

TEST_F(ExportTest, ReportShowsTheRecordsTheValueBoxesShow) {
    readPass();
    window->browser().selectSlot(0);
    child<QScrollBar>(window.get(), "HScroll1")->setValue(3);
    // The report is of the store's records at the browse position, as
    // orvek-decode writes it: a value rounded to fit its box is written
    // whole, and what a box holds beside that plays no part.
    const_cast<orvek::TelemetryRecord&>(window->store().record(orvek::FrameType::Obdh, 3)).values[3] = 3.65976520697586E-05;
    window->browser().refreshRecordView(3);
    ASSERT_NE(child<QLineEdit>(window.get(), "Text1_3")->text(), "3.65976520697586E-05");
    child<QLineEdit>(window.get(), "Text1_2")->setToolTip("edited");
    trigger("WriteTLMFile");

    const QString report = dir.filePath("pass.tlm");
    EXPECT_EQ(status(), report + " has been written");
    const std::string text = readFile(report);
    EXPECT_EQ(text.rfind("ORVEK Telemetry Decoder   ", 0), 0u);
    EXPECT_NE(text.find("\r\n===================================================\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ntype 2 (Power)\r\n--------------\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ntype 3 (OBDH)\r\n-------------\r\n"), std::string::npos);
    EXPECT_LT(text.find("type 2 (Power)"), text.find("type 3 (OBDH)"));
    EXPECT_EQ(text.find("type 1 (General)"), std::string::npos);
    EXPECT_EQ(text.find("type 4 ("), std::string::npos);
    EXPECT_NE(text.find("\r\nOBD_MODE              : 3 \r\n"), std::string::npos);
    EXPECT_EQ(text.find("edited"), std::string::npos);
    EXPECT_EQ(text, orvek::buildTlmReport(orvek::storeCounts(window->store()),
                                          orvek::recordViewTexts(window->store(), 3, ".")));
    EXPECT_NE(text.find(" : 3.65976520697586E-05 \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nPM_VOLT_SP1_STR_1_2   : " + std::to_string(53 * 257) + " mV\r\n"), std::string::npos);

    // Written again, the report replaces the first one.
    child<QScrollBar>(window.get(), "HScroll1")->setValue(4);
    trigger("WriteTLMFile");
    EXPECT_NE(readFile(report).find("\r\nOBD_MODE              : 4 \r\n"), std::string::npos);
    EXPECT_EQ(filesInDir(), QStringList({"pass.kss", "pass.tlm"}));
}

TEST_F(ExportTest, CsvFilesForEveryTypeWithRecordsAndTheLastOneInTheStatus) {
    readPass();
    trigger("WriteCSVFile");
    EXPECT_EQ(status(), dir.filePath("pass_type3.csv") + " has been written");
    EXPECT_EQ(filesInDir(), QStringList({"pass.kss", "pass_type2.csv", "pass_type3.csv"}));

    const std::string obdh = readFile(dir.filePath("pass_type3.csv"));
    EXPECT_EQ(obdh.rfind("time;OBD_MODE;OBD_OLD_MODE;OBD_ACTIVE_TASK;", 0), 0u);
    EXPECT_EQ(std::count(obdh.begin(), obdh.end(), '\n'), 13);  // header and 12 records
    EXPECT_NE(obdh.find("\r\n2024-03-01 10:00:12;12;12;12;"), std::string::npos);
}

TEST_F(ExportTest, AnInputFileWithoutRecords) {
    orvek::test::writeFile(dir.filePath("empty.kss"), "");
    window->openFiles({dir.filePath("empty.kss")});
    ASSERT_EQ(status(), dir.filePath("empty.kss"));

    // No CSV file, and the status box keeps what it showed.
    trigger("WriteCSVFile");
    EXPECT_EQ(status(), dir.filePath("empty.kss"));
    EXPECT_EQ(filesInDir(), QStringList({"empty.kss"}));

    // The report holds its three header lines only.
    trigger("WriteTLMFile");
    EXPECT_EQ(status(), dir.filePath("empty.tlm") + " has been written");
    const std::string report = readFile(dir.filePath("empty.tlm"));
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3);
    EXPECT_EQ(report.substr(report.size() - 5), "=\r\n\r\n");
}

TEST_F(ExportTest, AFileThatCannotBeWrittenIsReportedInTheStatus) {
    readPass();
    // A folder stands where the report would go.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pass.tlm"));
    trigger("WriteTLMFile");
    EXPECT_TRUE(status().startsWith(dir.filePath("pass.tlm") + " could not be written")) << status().toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("pass.tlm")).isDir());

    ASSERT_TRUE(QDir(dir.path()).mkdir("pass_type3.csv"));
    trigger("WriteCSVFile");
    EXPECT_TRUE(status().startsWith(dir.filePath("pass_type3.csv") + " could not be written")) << status().toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("pass_type2.csv")));  // the others are written all the same
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ExportTest, EveryCsvFileThatFailedIsNamedAfterTheLastOneWasWritten) {
    // Records of all five types: files 1 to 5, the last one written well.
    orvek::test::writeFile(dir.filePath("pass.kss"), kissFrames(3, 2, 1) + kissFrames(4, 2, 11) + kissFrames(5, 2, 21) +
                                                               kissFrames(6, 2, 31) + kissFrames(7, 2, 41));
    window->openFiles({dir.filePath("pass.kss")});
    const struct {
        QStringList inTheWay;  // folders where CSV files would go
    } cases[] = {{{"pass_type2.csv"}}, {{"pass_type2.csv", "pass_type4.csv"}}, {{}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inTheWay.join(' ').toStdString());
        for (const QString& f : c.inTheWay) {
            QFile::remove(dir.filePath(f));  // written by an earlier case
            ASSERT_TRUE(QDir(dir.path()).mkpath(f));
        }
        messages.clear();
        trigger("WriteCSVFile");
        EXPECT_TRUE(QFileInfo(dir.filePath("pass_type5.csv")).isFile());
        if (c.inTheWay.isEmpty()) {
            EXPECT_EQ(status(), dir.filePath("pass_type5.csv") + " has been written");
            EXPECT_TRUE(messages.isEmpty());
        } else {
            ASSERT_EQ(messages.size(), 1);
            QStringList parts = status().split("; ");
            ASSERT_EQ(parts.size(), c.inTheWay.size()) << status().toStdString();
            for (int i = 0; i < parts.size(); ++i) {
                const QString path = dir.filePath(c.inTheWay[i]);
                EXPECT_TRUE(parts[i].startsWith(path + " could not be written: ")) << parts[i].toStdString();
                EXPECT_TRUE(messages[0].contains(path + " could not be written: ")) << messages[0].toStdString();
            }
            EXPECT_FALSE(messages[0].contains("pass_type5.csv"));
        }
        for (const QString& f : c.inTheWay) ASSERT_TRUE(QDir(dir.filePath(f)).removeRecursively());
    }
}

}  // namespace

namespace {

// The window's exports go through the same check as orvek-decode's: a file
// that was read is never replaced, also when the export reaches it under
// another name (here through a link to the folder).
TEST_F(ExportTest, AFileThatWasReadIsNeverReplaced) {
    const std::string kiss = kissFrames(5, 3, 1);
    orvek::test::writeFile(dir.filePath("pass.tlm"), kiss);
    orvek::test::writeFile(dir.filePath("pass_type3.csv"), kiss);
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("z")));
    orvek::test::writeFile(dir.filePath("pass.kss"), kiss);
    window->openFiles({dir.filePath("pass.tlm"), dir.filePath("pass_type3.csv"), dir.filePath("z/pass.kss")});

    trigger("WriteTLMFile");
    EXPECT_EQ(status(), dir.filePath("z/pass.tlm") + " could not be written: it is one of the files read");
    trigger("WriteCSVFile");
    EXPECT_EQ(status(), dir.filePath("z/pass_type3.csv") + " could not be written: it is one of the files read");
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(readFile(dir.filePath("pass.tlm")), kiss);
    EXPECT_EQ(readFile(dir.filePath("pass_type3.csv")), kiss);
}

}  // namespace
