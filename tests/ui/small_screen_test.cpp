// Every window of the program on a small screen at a large scale factor:
// a 1280x720 screen at QT_SCALE_FACTOR=2 (640x360 to the program). Each
// dialog lies wholly on the screen and the about box's texts are not cut
// off. This test has its own main(): the screen and the scale factor must be
// set before the application starts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iterator>

#include "ui/about_box.h"
#include "ui/live_commands.h"
#include "ui/main_window.h"
#include "ui/reading_progress.h"
#include "ui/window_services.h"
#include "isolated_user_folders.h"
#include "ui_test_support.h"

namespace {

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The window with what the window system adds around it (nothing on the
// offscreen platform).
QRect withFrame(const QWidget* w) { return w->frameGeometry(); }

TEST(SmallScreen, TheScreenIsSmallAndScaled) {
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    EXPECT_EQ(available().size(), QSize(640, 360));
}

TEST(SmallScreen, TheAboutBoxFitsAndNothingInItIsCutOff) {
    orvek::ui::MainWindow window(".");
    window.placeOnScreen(available());
    window.show();
    orvek::ui::showAboutBox(&window, "Frames are archived in /home/operator-with-a-long-name/.local/share/"
                                     "orvek-telemetry-decoder/a-folder-of-its-own/archive.sqlite");
    orvek::ui::AboutBox* box = orvek::ui::openAboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(available().contains(withFrame(box))) << box->width() << "x" << box->height();
    if (!qEnvironmentVariableIsEmpty("ORVEK_DIALOG_PICTURES"))
        box->grab().save(qEnvironmentVariable("ORVEK_DIALOG_PICTURES") + "/about.png");
    orvek::test::expectAboutBoxLaidOut(box);
    box->close();
}

// Each modal dialog, looked at while it is open, then cancelled.
TEST(SmallScreen, EveryDialogFitsTheScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    orvek::ui::MainWindow window(".");
    window.setSettingsFile(dir.filePath("settings.ini"));
    window.placeOnScreen(available());
    window.show();
    EXPECT_TRUE(available().contains(withFrame(&window))) << window.width() << "x" << window.height() << " at " << window.x() << "," << window.y() << " frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " at " << window.frameGeometry().x() << "," << window.frameGeometry().y();
    orvek::ui::WindowServices services;
    services.setDialogParent(&window);
    QStringList manyLines;
    for (int i = 1; i <= 60; ++i) manyLines << QStringLiteral("/home/someone/passes/pass-%1.kss: no frame in it").arg(i);

    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"go to record", [&] { window.findChild<QAction*>("MnuGoToRecord")->trigger(); }},
        {"server", [&] { orvek::ui::runServerDialog(&window, {}); }},
        {"open file", [&] { services.chooseFiles(orvek::InputKind::Kiss); }},
        {"message of 60 lines", [&] { services.showMessage(orvek::ui::MessageKind::Warning, "Error", manyLines.join('\n')); }},
        {"message of one long line", [&] { services.showMessage(orvek::ui::MessageKind::Information, "Error", manyLines.join(' ')); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        bool seen = false;
        QTimer look;
        look.setSingleShot(true);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_TRUE(available().contains(withFrame(dialog)))
                << dialog->metaObject()->className() << " " << dialog->width() << "x" << dialog->height() << " at "
                << dialog->x() << "," << dialog->y();
            if (!qEnvironmentVariableIsEmpty("ORVEK_DIALOG_PICTURES"))
                dialog->grab().save(qEnvironmentVariable("ORVEK_DIALOG_PICTURES") + "/" + d.name + ".png");
            dialog->reject();
        });
        look.start(50);
        d.open();
        EXPECT_TRUE(seen);
    }

    // The reading progress, shown at once.
    orvek::ui::ReadingProgress reading(&window, 0);
    reading.startFile(dir.filePath("a-file-with-a-rather-long-name-of-a-pass-seen-from-a-station.kss"), 1, 3);
    reading.update(10, 100);
    ASSERT_NE(reading.dialog(), nullptr);
    EXPECT_TRUE(available().contains(withFrame(reading.dialog())));
}

}  // namespace

int main(int argc, char** argv) {
    // A 1280x720 screen at a scale factor of 2.
    QTemporaryDir dir;
    if (!orvek::test::isolateUserFolders(dir)) return 2;
    const QString screens = dir.filePath("screens.json");
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 720,
                   "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
