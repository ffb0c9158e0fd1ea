// Helpers of the window tests: KISS files made to measure, temporary folders
// and controls found by their objectNames.
#pragma once

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "ui/window_services.h"

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace orvek::test {

// A data frame of the given type byte: AX.25 header bytes (callsigns
// "ORVEK" and "GROUND"), the type byte at index 18, and from index 20 on a
// payload whose bytes all hold marker, so that the first field of every
// type (u8 or u16 at index 20) reads marker or marker * 257.
std::string kissDataFrame(int typeByte, int marker, int payloadBytes = 240);
// A receive-time frame carrying text.
std::string kissTimeFrame(const std::string& text);
// count frames of a type, each after a receive-time frame
// "2024-03-0<day> 10:00:<ss>" with ss = its number, markers first, first + 1, ...
std::string kissFrames(int typeByte, int count, int firstMarker = 1, int day = 1);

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

void writeBinaryFile(const QString& path, const std::string& bytes);
std::string readBinaryFile(const QString& path);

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
