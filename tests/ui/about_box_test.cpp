// The about box "Info" on real widgets (offscreen).
#include "ui/about_box.h"
#include "ui/pictures.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>

#include <iterator>

namespace {

using orvek::ui::AboutBox;

// EXPECT_NE records a failure, naming the widget, but still returns the pointer, even when it is
// null.
template <typename T = QLabel>
T* child(QWidget* box, const char* name) {
    T* w = box->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Counts visible top-level widgets named Info, so a second box shown beside the first would make
// the count 2.
int openInfoWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "Info" && w->isVisible()) ++n;
    return n;
}

// Sending the posted DeferredDelete events at once runs any deletion the close queued, so a later
// openAboutBox finds no box and the next test starts without one.
void closeBox() {
    if (AboutBox* box = orvek::ui::openAboutBox()) box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows the box over a main window and checks that it is a non-modal child of that window, plus
// its fixed size and title-bar buttons, each label's text, font and colour, the picture's size and
// the white background.
TEST(AboutBox, TextsAndLook) {
    QMainWindow main;
    main.show();
    orvek::ui::showAboutBox(&main);
    AboutBox* box = orvek::ui::openAboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "Info");
    EXPECT_EQ(box->windowTitle(), "Info");
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->parentWidget(), &main);
    EXPECT_FALSE(box->windowIcon().isNull());

    // Fixed size, no minimise or maximise button.
    EXPECT_EQ(box->size(), QSize(530, 411));
    // Equal minimum and maximum sizes are what make the window fixed-size.
    EXPECT_EQ(box->minimumSize(), box->maximumSize());
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_EQ(child(box, "Label1")->text(), "ORVEK Telemetry Decoder");
    EXPECT_DOUBLE_EQ(child(box, "Label1")->font().pointSizeF(), 13.5);
    EXPECT_FALSE(child(box, "Label10")->text().isEmpty());
    EXPECT_FALSE(child(box, "Label10")->text().contains('\n'));

    QLabel* version = child(box, "Label2");
    auto* frame = child<QGroupBox>(box, "Frame1");
    EXPECT_EQ(version->text(), "Version 0.4    (05 Jan 2019)");
    EXPECT_EQ(version->text().size(), 28);
    EXPECT_EQ(version->parentWidget(), frame);
    EXPECT_TRUE(frame->title().isEmpty());
    EXPECT_TRUE(version->alignment() & Qt::AlignHCenter);
    // The left margin equals the right margin inside the group box; right() is inclusive, hence
    // the width - 1.
    EXPECT_EQ(version->geometry().left(), frame->width() - 1 - version->geometry().right());  // centred

    QLabel* beta = child(box, "Label12");
    EXPECT_EQ(beta->text(), "BETA VERSION");
    EXPECT_EQ(beta->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(beta->font().bold());
    EXPECT_DOUBLE_EQ(beta->font().pointSizeF(), 13.5);

    QLabel* mission = child(box, "Label9");
    EXPECT_TRUE(mission->text().contains("ORVEK"));
    EXPECT_TRUE(mission->wordWrap());

    QLabel* disclaimer = child(box, "Label11");
    const QString text = disclaimer->text();
    // The exact length and the all-uppercase check catch any change to the disclaimer, while the
    // phrases below check what it says.
    EXPECT_EQ(text.size(), 485);
    EXPECT_EQ(text, text.toUpper());
    for (const char* phrase : {"AS IS", "WARRANTIES", "IMPLIED", "DISCLAIMED", "THE AUTHOR BE LIABLE", "DAMAGES"})
        EXPECT_TRUE(text.contains(phrase)) << phrase;
    EXPECT_EQ(disclaimer->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_TRUE(disclaimer->wordWrap());

    QLabel* image = child(box, "Image1");
    ASSERT_FALSE(image->pixmap().isNull());
    // deviceIndependentSize divides by the device pixel ratio, so the check holds on high-DPI
    // screens too.
    EXPECT_EQ(image->pixmap().deviceIndependentSize().toSize(), QSize(244, 300));

    // White background.
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(Qt::white));
    const QImage shot = box->grab().toImage();
    // The pixel three in from the right and bottom edges of the 530 by 411 box, and one in the
    // middle area, must both show the white window background.
    EXPECT_EQ(shot.pixelColor(527, 408), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(276, 200), QColor(Qt::white));
    closeBox();
}

// With the fonts of this system nothing is cut off and nothing overlaps,
// not even where a long archive path is named.
TEST(AboutBox, NothingClippedOrOverlapping) {
    const QString archive = "Frames are archived in /home/operator-with-a-long-name/.local/share/"
                            "orvek-telemetry-decoder/a-folder-of-its-own/archive.sqlite";
    // No parent here, so this also checks that the box opens without a main window; the archive
    // path is passed as the second argument.
    orvek::ui::showAboutBox(nullptr, archive);
    AboutBox* box = orvek::ui::openAboutBox();
    ASSERT_NE(box, nullptr);
    QLabel* archiveLabel = box->findChild<QLabel*>("LabelArchive");
    ASSERT_NE(archiveLabel, nullptr);
    EXPECT_EQ(archiveLabel->toolTip(), archive);
    // The path starts on its own line after "Frames are archived in", while the tooltip keeps the
    // path whole.
    EXPECT_TRUE(archiveLabel->text().startsWith("Frames are archived in\n/home/")) << archiveLabel->text().toStdString();
    EXPECT_TRUE(archiveLabel->text().endsWith("archive.sqlite")) << archiveLabel->text().toStdString();
    orvek::test::expectAboutBoxLaidOut(box);
    closeBox();
}

TEST(AboutBox, SingleInstance) {
    QMainWindow main;
    main.show();
    orvek::ui::showAboutBox(&main);
    AboutBox* first = orvek::ui::openAboutBox();
    // Showing the box a second time must return the same box rather than open another.
    orvek::ui::showAboutBox(&main);
    EXPECT_EQ(orvek::ui::openAboutBox(), first);
    EXPECT_EQ(openInfoWindows(), 1);

    // Closed and chosen again: a fresh box with its texts.
    closeBox();
    // After closing, the accessor reports no box and no Info window stays visible.
    EXPECT_EQ(orvek::ui::openAboutBox(), nullptr);
    EXPECT_EQ(openInfoWindows(), 0);
    orvek::ui::showAboutBox(&main);
    ASSERT_NE(orvek::ui::openAboutBox(), nullptr);
    EXPECT_EQ(openInfoWindows(), 1);
    // The new box is built with its texts again, not left empty.
    EXPECT_EQ(child(orvek::ui::openAboutBox(), "Label2")->text(), "Version 0.4    (05 Jan 2019)");
    closeBox();
}

// The pictures are drawn from the SVG files kept in ui/resources.
TEST(AboutBox, EmbeddedPicturesMatchTheirSvgFiles) {
    // Found from the test data folder, not from __FILE__, which a compiler
    // cache may have made relative to the build folder.
    const QString resources = QStringLiteral(ORVEK_TEST_DATA "/../../ui/resources/");
    // Pairs each file name with the SVG bytes embedded in the program.
    const struct {
        const char* file;
        QByteArray embedded;
    } pictures[] = {{"satellite.svg", orvek::ui::satelliteSvg()}, {"orvek_icon.svg", orvek::ui::windowIconSvg()}};
    for (const auto& p : pictures) {
        QFile file(resources + p.file);
        // ASSERT inside the loop ends the test at the first file that cannot be opened.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << p.file;
        // Only the file is trimmed, so a trailing newline in the file still matches, but
        // whitespace around the embedded bytes would not.
        EXPECT_EQ(file.readAll().trimmed(), p.embedded) << p.file;
        // The embedded data must begin with the svg element itself, with nothing before it.
        EXPECT_TRUE(p.embedded.startsWith("<svg")) << p.file;
    }
}

}  // namespace
