// "Forwarding to SatNOGS DB…" in the window: the dialog refuses to turn
// forwarding on half-configured and says why; a dry run writes one request
// per live frame and none for a file unless frames of files are asked for;
// the choice is remembered; the status box shows forwarding's counts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ui/forward_commands.h"
#include "ui/live_commands.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;

// Counts the newline bytes in the file. A file that cannot be opened, such as a dry-run file not
// made yet, counts as 0, so a qWaitFor poll on it keeps waiting instead of failing.
int linesIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(f.readAll().count('\n'));
}

// Runs the dialog, doing `act` with it once it is shown.
std::optional<orvek::ui::ForwardChoice> withDialog(const orvek::ui::ForwardChoice& last,
                                                   const std::function<void(QWidget*)>& act) {
    // The zero-delay shot runs only once the event loop turns, which first happens inside
    // runForwardDialog's modal loop, so activeModalWidget is the dialog by then. The timer has to
    // be queued before runForwardDialog blocks, hence this order.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A failed ASSERT here returns from the lambda only, not from the test.
        ASSERT_NE(dialog, nullptr);
        act(dialog);
        // If `act` left the dialog open, for instance because Ok was refused, Cancel is clicked so
        // the modal loop ends and runForwardDialog returns; without it the test would hang.
        if (dialog->isVisible()) child<QDialogButtonBox>(dialog, "")->button(QDialogButtonBox::Cancel)->click();
    });
    return orvek::ui::runForwardDialog(nullptr, last);
}

TEST(ForwardDialog, RefusesHalfConfiguredAndSaysWhy) {
    orvek::ui::ForwardChoice last;
    QString shownReason;
    // On, without a callsign, a position or a NORAD number: the dialog stays.
    auto c = withDialog(last, [&](QWidget* d) {
        child<QCheckBox>(d, "ForwardEnabled")->setChecked(true);
        // Ok is clicked with the callsign, position and NORAD number still empty. The dialog
        // staying visible shows the click was refused, and the reason label is read before
        // withDialog's Cancel closes it.
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d->isVisible());
        shownReason = child<QLabel>(d, "ForwardProblem")->text();
    });
    // The dialog ended by Cancel, and a cancelled dialog gives no choice.
    EXPECT_FALSE(c);
    EXPECT_TRUE(shownReason.contains("no station callsign") && shownReason.contains("no station position") &&
                shownReason.contains("no NORAD catalogue number"))
        << shownReason.toStdString();

    // Filled in: accepted with what was entered.
    c = withDialog(last, [&](QWidget* d) {
        child<QCheckBox>(d, "ForwardEnabled")->setChecked(true);
        // The callsign is typed with blanks around it, and the expected value further down has
        // them trimmed.
        child<QLineEdit>(d, "ForwardCallsign")->setText(" PA0XYZ ");
        child<QDoubleSpinBox>(d, "ForwardLatitude")->setValue(-33.8688);
        child<QDoubleSpinBox>(d, "ForwardLongitude")->setValue(151.2093);
        child<QSpinBox>(d, "ForwardNorad")->setValue(99999);
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->enabled);
    EXPECT_FALSE(c->dryRun);
    EXPECT_EQ(c->station.callsign, "PA0XYZ");
    EXPECT_DOUBLE_EQ(c->station.latitude, -33.8688);
    EXPECT_DOUBLE_EQ(c->station.longitude, 151.2093);
    EXPECT_EQ(c->station.noradId, 99999);
    // The URL was never touched, so the choice carries kDefaultForwardUrl.
    EXPECT_EQ(c->station.url, QString::fromLatin1(orvek::kDefaultForwardUrl));

    // Off: half-done settings may be kept. The dry run button needs them whole.
    c = withDialog(last, [&](QWidget* d) {
        // Only a callsign is given and forwarding stays off. The dry run button is refused (the
        // dialog stays shown), yet Ok is accepted because a choice that is off may be half done.
        child<QLineEdit>(d, "ForwardCallsign")->setText("PA0XYZ");
        child<QPushButton>(d, "ForwardDryRun")->click();
        EXPECT_TRUE(d->isVisible());
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->enabled);
    EXPECT_EQ(c->station.callsign, "PA0XYZ");
}

TEST(ForwardCommandsInWindow, DryRunOfLiveFramesAndOfFilesOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    orvek::test::StandInServices* services = nullptr;
    auto window = orvek::test::windowWithStandIn(services);
    window->show();
    QStringList messages;
    services->onMessage = [&](orvek::ui::MessageKind, const QString&, const QString& text) { messages << text; };
    orvek::test::OneClientServer kiss;
    // Connecting asks this callback instead of a dialog, and it answers with the one-client test
    // server's port and a captures path in the temporary folder.
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), kiss.server.serverPort()}, dir.filePath("captures")};
    };
    orvek::ui::ForwardCommands& fwd = window->forwardCommands();
    // The settings file and the queue are pointed into the temporary folder for both command sets.
    fwd.settingsFile = dir.filePath("settings.ini");
    fwd.queuePath = dir.filePath("queue");
    window->liveCommands().settingsFile = dir.filePath("settings.ini");

    orvek::ui::ForwardChoice chosen = orvek::test::dryRunForwarding();
    // The chooser stands in for the dialog. It captures `chosen` by reference, so the later
    // changes to files and enabled take effect at the next trigger of the menu.
    fwd.chooser = [&](const orvek::ui::ForwardChoice&) { return std::optional(chosen); };
    QAction* menu = child<QAction>(window.get(), "MnuForwarding");
    EXPECT_EQ(menu->text(), QStringLiteral("&Forwarding to SatNOGS DB\u2026"));
    // dryRunPath is static and does not lie under `dir`. It is removed first so the line counts
    // below start from 0.
    const QString dry = orvek::ui::ForwardCommands::dryRunPath();
    QFile::remove(dry);
    menu->trigger();
    ASSERT_TRUE(fwd.forwarder().running());

    child<QAction>(window.get(), "MnuConnectKiss")->trigger();
    // Six live frames are sent. The wait gives the forwarder up to 10 s to write one dry-run line
    // per frame.
    kiss.send(kissFrames(5, 6, 1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesIn(dry) == 6; }, 10000)) << linesIn(dry);
    child<QAction>(window.get(), "MnuDisconnect")->trigger();
    EXPECT_TRUE(window->statusBox()->text().contains("forwarding (dry run): 6 written"))
        << window->statusBox()->text().toStdString();
    EXPECT_FALSE(QFile::exists(fwd.queuePath)) << "a dry run queues nothing";

    // A file: not forwarded unless asked for.
    const QString file = dir.filePath("pass.kss");
    orvek::test::writeFile(file, kissFrames(5, 4, 50, 2));
    window->openFiles({file});
    // Frames of a file are not forwarded while `files` is off, so the count stays at the 6 live
    // ones.
    EXPECT_EQ(linesIn(dry), 6);
    chosen.files = true;
    // The menu has to be triggered again for the changed choice to apply; the same file then adds
    // one line for each of its 4 frames.
    menu->trigger();
    window->openFiles({file});
    EXPECT_EQ(linesIn(dry), 6 + 4);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Remembered for the next run.
    const orvek::ui::ForwardChoice again = fwd.rememberedChoice();
    // rememberedChoice holds what the last trigger applied, files included.
    EXPECT_TRUE(again.enabled && again.dryRun && again.files);
    EXPECT_EQ(again.station.callsign, "PA0XYZ");
    EXPECT_EQ(again.station.noradId, 99999);

    // Turned off: nothing more is written.
    chosen.enabled = false;
    // With enabled off, the trigger stops the forwarder; opening the file again leaves the count
    // at 10, and the status box drops the forwarding counts.
    menu->trigger();
    EXPECT_FALSE(fwd.forwarder().running());
    window->openFiles({file});
    EXPECT_EQ(linesIn(dry), 10);
    EXPECT_FALSE(window->statusBox()->text().contains("forwarding")) << window->statusBox()->text().toStdString();
}

}  // namespace
