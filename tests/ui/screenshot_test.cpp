// The screenshot command with real widgets, real files and a fake converter
// script on PATH that writes down the arguments it was started with.
#include "ui/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <optional>

#include "ui/window_services.h"
#include "ui_test_support.h"

namespace {

using orvek::ui::ScreenshotRequest;

const QColor kBackground(240, 240, 240);

// A stand-in for the main window's client area: grey, with a blue block that
// must be on the picture and the "B" and "S" controls that must not.
struct Window {
    QWidget area;
    QCheckBox* check;
    QPushButton* button;
    QLabel* block;

    Window() {
        area.setFixedSize(808, 751);
        QPalette p = area.palette();
        p.setColor(QPalette::Window, kBackground);
        area.setPalette(p);
        area.setAutoFillBackground(true);
        block = new QLabel(&area);
        block->setGeometry(300, 300, 80, 40);
        block->setStyleSheet("background: rgb(0, 0, 255);");
        check = new QCheckBox("B", &area);
        check->setGeometry(760, 700, 40, 20);
        check->setStyleSheet("background: rgb(255, 0, 0);");
        button = new QPushButton("S", &area);
        button->setGeometry(8, 720, 33, 21);
        button->setStyleSheet("background: rgb(255, 0, 0);");
        area.show();
        QApplication::processEvents();
    }

    ScreenshotRequest request(const QString& folder, const QString& input) {
        ScreenshotRequest r;
        r.clientArea = &area;
        r.chartCheckBox = check;
        r.screenshotButton = button;
        r.folderText = folder;
        r.inputPath = input;
        return r;
    }
};

class Screenshot : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldPath = qgetenv("PATH");
        bin = tmp.filePath("bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("empty")));
        // Shots go to a folder whose name holds a space and a quote: the
        // bitmap path must reach the converter as one argument.
        shots = tmp.filePath("my shots 'x'") + "/";
        ASSERT_TRUE(QDir().mkpath(shots));
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    void installFakeConverter() {
        QFile script(bin + "/nconvert");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "out=\"$(dirname \"$0\")/args.txt\"\n"
                     ": > \"$out.part\"\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
                     "mv \"$out.part\" \"$out\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + ":" + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    }

    void pathWithoutConverter() { qputenv("PATH", (tmp.filePath("empty") + ":/usr/bin:/bin").toLocal8Bit()); }

    // The converter runs detached: wait (up to 10 s) for its note.
    std::optional<QStringList> converterArgs() {
        QFile note(bin + "/args.txt");
        QElapsedTimer clock;
        clock.start();
        while (!note.exists() && clock.elapsed() < 10000) QThread::msleep(10);
        if (!note.open(QIODevice::ReadOnly)) return std::nullopt;
        QStringList lines = QString::fromUtf8(note.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    QTemporaryDir tmp;
    QByteArray oldPath;
    QString bin;
    QString shots;
    QStringList statuses;
    // The command as the window has it; its status texts are kept in statuses.
    void take(const ScreenshotRequest& request, orvek::ui::WindowServices& with) {
        orvek::ui::ScreenshotCommand command(with);
        QObject::connect(&command, &orvek::ui::ScreenshotCommand::statusChanged,
                         [this](const QString& text) { statuses.append(text); });
        command.take(request);
    }
    QStringList messages;
    // The converter is really started; messages are kept.
    orvek::test::StandInServices standIn;
    orvek::test::StandInServices& services() {
        standIn.onMessage = [this](orvek::ui::MessageKind, const QString& title, const QString& text) {
            messages.append(title + ": " + text);
        };
        return standIn;
    }
};

bool allPixels(const QImage& image, const QRect& rect, const QColor& colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() != colour.rgb()) return false;
    return true;
}

TEST_F(Screenshot, SavesTheClientAreaAndStartsTheConverter) {
    installFakeConverter();
    Window w;
    take(w.request(shots, "/data/pass1.old.txt"), services());

    const QString bmp = shots + "pass1.old.bmp";
    const QString png = shots + "pass1.old.png";
    EXPECT_EQ(statuses, (QStringList{bmp + " saved", png + " converted and saved"}));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(w.check->isVisible());
    EXPECT_TRUE(w.button->isVisible());

    QFile file(bmp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), QByteArray("BM"));
    file.close();
    QImage picture(bmp, "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(808, 751));
    EXPECT_TRUE(allPixels(picture, QRect(310, 310, 60, 20), QColor(0, 0, 255)));  // the window is on it
    EXPECT_TRUE(allPixels(picture, w.check->geometry(), kBackground));            // "B" is not
    EXPECT_TRUE(allPixels(picture, w.button->geometry(), kBackground));           // "S" is not

    const auto args = converterArgs();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet",
                                  "-D", bmp}));

    // A second click replaces the bitmap of the same name.
    QFile::remove(bin + "/args.txt");
    w.block->setStyleSheet("background: rgb(0, 128, 0);");
    statuses.clear();
    take(w.request(shots, "/other/pass1.old.kss"), services());
    EXPECT_EQ(statuses.value(0), bmp + " saved");
    EXPECT_TRUE(allPixels(QImage(bmp, "BMP"), QRect(310, 310, 60, 20), QColor(0, 128, 0)));
    EXPECT_EQ(QDir(shots).entryList(QDir::Files), QStringList{"pass1.old.bmp"});  // no temporary left
    ASSERT_TRUE(converterArgs().has_value());
}

// A status box with the keyboard focus and its text selected: the picture
// shows it as it looks without focus (no focus frame, no highlighted text),
// and the focus is given back afterwards.
TEST_F(Screenshot, ThePictureHasNoFocusDecoration) {
    pathWithoutConverter();
    Window w;
    auto* box = new QLineEdit(QStringLiteral("/data/pass1.kss   (file 1 of 1)"), &w.area);
    box->setGeometry(60, 700, 400, 21);
    box->show();
    w.area.activateWindow();
    QApplication::setActiveWindow(&w.area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.area));
    const auto render = [&] {
        QApplication::processEvents();
        QImage image(w.area.size(), QImage::Format_RGB32);
        image.fill(kBackground);
        w.area.render(&image);
        return image;
    };
    const auto focusAndSelect = [&] {
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
    };
    focusAndSelect();
    ASSERT_TRUE(box->hasFocus());
    const QImage decorated = render();
    box->clearFocus();
    const QImage plain = render();
    // The box's own place: the picture also leaves out "B" and "S".
    const QRect place = box->geometry().adjusted(-2, -2, 2, 2);
    if (decorated.copy(place) == plain.copy(place)) GTEST_SKIP() << "this platform draws neither a focus frame nor highlighted text";

    focusAndSelect();
    take(w.request(shots, "/data/pass3.kss"), services());
    const QImage picture(shots + "pass3.bmp", "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.convertToFormat(QImage::Format_RGB32).copy(place) == plain.copy(place));
    EXPECT_TRUE(box->hasFocus());  // given back
}

// An empty folder setting puts the picture in the current folder; the
// converter still gets a whole path, never an argument that starts with "-".
TEST_F(Screenshot, EmptyFolderSettingGivesTheConverterAWholePath) {
    installFakeConverter();
    Window w;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(shots));
    const QString here = QDir::currentPath();
    take(w.request("", "/data/-x.kss"), services());
    QDir::setCurrent(before);
    const QString bmp = here + "/-x.bmp";
    EXPECT_EQ(statuses.value(0), bmp + " saved");
    EXPECT_TRUE(QFileInfo::exists(shots + "-x.bmp"));
    const auto args = converterArgs();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->value(args->size() - 1), bmp);
}

TEST_F(Screenshot, ConverterMissing) {
    pathWithoutConverter();
    Window w;
    take(w.request(shots, "/data/pass2.kss"), services());
    const QString bmp = shots + "pass2.bmp";
    EXPECT_EQ(statuses, QStringList{bmp + " saved"});
    EXPECT_EQ(messages, QStringList{"Error: nconvert.exe not found"});
    EXPECT_TRUE(QFile::exists(bmp));
    EXPECT_TRUE(w.check->isVisible());
    EXPECT_TRUE(w.button->isVisible());
}

// The program's own message box: text, title, information icon.
TEST_F(Screenshot, ConverterMissingMessageBox) {
    pathWithoutConverter();
    Window w;
    QString seen;
    QTimer closer;  // answers the box once it is up (it runs its own event loop)
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                seen = box->windowTitle() + "|" + box->text() + "|" +
                       QString::number(box->icon() == QMessageBox::Information);
                box->accept();
            }
        }
    });
    closer.start(20);
    orvek::ui::WindowServices real;
    take(w.request(shots, "/data/pass3.txt"), real);
    closer.stop();
    EXPECT_EQ(seen, "Error|nconvert.exe not found|1");
    EXPECT_EQ(statuses, QStringList{shots + "pass3.bmp saved"});
}

TEST_F(Screenshot, NoInputFileGivesNoPicture) {
    installFakeConverter();
    Window w;
    take(w.request(shots, ""), services());
    EXPECT_EQ(statuses, QStringList{"no input file"});
    EXPECT_TRUE(QDir(shots).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(bin + "/args.txt"));
    EXPECT_TRUE(w.check->isVisible());
    EXPECT_TRUE(w.button->isVisible());
}

TEST_F(Screenshot, FolderThatCannotBeWritten) {
    installFakeConverter();
    Window w;
    const QString folder = tmp.filePath("missing") + "/";
    take(w.request(folder, "/data/pass1.txt"), services());
    ASSERT_EQ(statuses.size(), 1);
    const QString prefix = folder + "pass1.bmp not saved: ";
    EXPECT_TRUE(statuses[0].startsWith(prefix)) << statuses[0].toStdString();
    EXPECT_GT(statuses[0].size(), prefix.size());  // the reason follows
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(QFile::exists(bin + "/args.txt"));
    EXPECT_TRUE(w.check->isVisible());
    EXPECT_TRUE(w.button->isVisible());
}

TEST_F(Screenshot, ControlsHiddenBeforeStayHidden) {
    pathWithoutConverter();
    Window w;
    w.button->hide();  // conf.ini hid the "S" button
    take(w.request(shots, "/data/p.txt"), services());
    EXPECT_TRUE(w.check->isVisible());
    EXPECT_FALSE(w.button->isVisible());
}

TEST(ScreenshotPath, BitmapPathFromFolderTextAndInputName) {
    const struct {
        const char* folder;
        const char* input;
        const char* bitmap;
    } cases[] = {
        {"/shots/", "/data/pass1.txt", "/shots/pass1.bmp"},
        {"/shots/", "/data/pass1.kss", "/shots/pass1.bmp"},
        {"/shots/", "/data/pass1.old.txt", "/shots/pass1.old.bmp"},
        {"/shots/", "/data/pass1", "/shots/pass1.bmp"},
        {"/shots/", "/da.ta/pass1", "/shots/pass1.bmp"},
        {"/shots", "/data/pass1.txt", "/shotspass1.bmp"},  // the folder text as it stands
        {"/my shots/", "/data/it's \"here\".kss", "/my shots/it's \"here\".bmp"},
        {"/shots/", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvek::ui::screenshotBitmapPath(c.folder, c.input), QString(c.bitmap)) << c.input;
}

TEST(ScreenshotFolder, ProgramFolderElsePictures) {
    QTemporaryDir tmp;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = tmp.filePath("home");
    QDir().mkpath(home + "/Pictures");
    QDir().mkpath(tmp.filePath("config"));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toLocal8Bit());

    EXPECT_EQ(orvek::ui::defaultScreenshotFolder(tmp.path()), tmp.path() + "/");
    EXPECT_EQ(orvek::ui::defaultScreenshotFolder(tmp.filePath("not-there")), home + "/Pictures/");
    QDir(home + "/Pictures").removeRecursively();
    EXPECT_EQ(orvek::ui::defaultScreenshotFolder(tmp.filePath("not-there")), home + "/");

    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
