// Helpers of the window tests: a stand-in for what the window does outside
// itself, a one-client KISS server, and controls found by their objectNames.
// KISS files and file helpers are the shared test support's.
#pragma once

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "kiss_bytes.h"
#include "ui/forward_commands.h"
#include "ui/frame_log_text.h"
#include "ui/main_window.h"
#include "ui/window_services.h"

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace orvek::test {

// Stands in for what the window does outside itself. Without a hook a
// dialog is cancelled, a message is only kept in messages ("title|text"),
// a program is really started, and Shift or the right button is newly held
// while held is true.
class StandInServices : public orvek::ui::WindowServices {
public:
    std::function<orvek::ui::FileChoice(InputKind kind)> onChooseFiles;
    std::function<std::optional<orvek::ui::ServerChoice>(const orvek::ui::ServerChoice& last)> onChooseServer;
    std::function<std::optional<orvek::ui::ArchiveRangeChoice>(const QString& title, const orvek::ui::ArchiveRangeChoice& last)>
        onChooseArchiveRange;
    std::function<QString(const QString& suggested)> onChooseCsvStem;
    std::function<QString(const QString& current)> onChooseArchiveFile;
    std::function<std::optional<orvek::ui::SharedArchiveChoice>(const orvek::ui::SharedArchiveChoice& current)>
        onChooseSharedArchive;
    std::function<void(orvek::ui::MessageKind kind, const QString& title, const QString& text)> onMessage;
    std::function<bool(const QString& program, const QStringList& arguments)> onStart;
    bool held = false;
    QStringList messages;

    orvek::ui::FileChoice chooseFiles(InputKind kind) override;
    std::optional<orvek::ui::ServerChoice> chooseServer(const orvek::ui::ServerChoice& last) override;
    std::optional<orvek::ui::ArchiveRangeChoice> chooseArchiveRange(const QString& title,
                                                                   const orvek::ui::ArchiveRangeChoice& last) override;
    QString chooseCsvStem(const QString& suggested) override;
    QString chooseArchiveFile(const QString& current) override;
    std::optional<orvek::ui::SharedArchiveChoice> chooseSharedArchive(const orvek::ui::SharedArchiveChoice& current) override;
    void showMessage(orvek::ui::MessageKind kind, const QString& title, const QString& text) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    bool shiftOrRightButtonNewlyHeld() override { return held; }
    int alertsSounded = 0;
    void soundAlert() override { ++alertsSounded; }
};

// A main window given a stand-in, which services then points at.
std::unique_ptr<orvek::ui::MainWindow> windowWithStandIn(StandInServices*& services);

// A KISS server of one client on 127.0.0.1: what is queued before the client
// comes is sent when it connects, what is sent later goes out at once.
class OneClientServer {
public:
    OneClientServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            client->write(queued.data(), static_cast<qint64>(queued.size()));
            queued.clear();
        });
    }
    void send(const std::string& bytes) {
        if (!client) {
            queued += bytes;
            return;
        }
        client->write(bytes.data(), static_cast<qint64>(bytes.size()));
        client->flush();
    }
    QTcpServer server;
    QTcpSocket* client = nullptr;
    std::string queued;
};

// The About box's eight labels each show their whole text inside the box,
// and none of its parts covers another.
void expectAboutBoxLaidOut(const QWidget* box);

// The shared file helpers for the window's paths.
inline void writeFile(const QString& path, std::string_view bytes) { writeFile(std::filesystem::path(path.toStdString()), bytes); }
inline std::string readFile(const QString& path) { return readFile(std::filesystem::path(path.toStdString())); }

// Every line of a frame log view as it shows them, joined by '\n' (no line
// end after the last).
QString plainText(const orvek::ui::FrameLogText* text);

// Forwarding as the tests turn it on: a station, and a dry run that sends nothing.
inline orvek::ui::ForwardChoice dryRunForwarding() {
    orvek::ui::ForwardChoice chosen;
    chosen.station.callsign = "PA0XYZ";
    chosen.station.latitude = 52;
    chosen.station.longitude = 4.3667;
    chosen.station.noradId = 99999;
    chosen.enabled = chosen.dryRun = true;
    return chosen;
}

// The child of root with this objectName; fails the test when there is none.
template <class T>
T* child(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
}

// A shown main window with a stand-in whose file dialog answers nextChoice
// and notes the kinds it was opened for, and whose messages are noted with
// the number of summary lines at that moment; files go to dir.
template <class Base = ::testing::Test>
class ScriptedWindowTest : public Base {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = windowWithStandIn(services);
        services->onChooseFiles = [this](InputKind kind) {
            dialogKinds.push_back(kind);
            return nextChoice;
        };
        services->onMessage = [this](orvek::ui::MessageKind kind, const QString& title, const QString& text) {
            messages.push_back({title, text, summary()->count(), kind});
        };
        window->show();
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QListWidget* summary() const { return child<QListWidget>(window.get(), "List1"); }

    struct Message {
        QString title;
        QString text;
        int summaryLinesBefore;
        orvek::ui::MessageKind kind;
    };
    QTemporaryDir dir;
    std::unique_ptr<orvek::ui::MainWindow> window;
    StandInServices* services = nullptr;
    orvek::ui::FileChoice nextChoice;
    std::vector<InputKind> dialogKinds;
    std::vector<Message> messages;
};

}  // namespace orvek::test
