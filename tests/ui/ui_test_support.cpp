#include "ui_test_support.h"

#include <QFile>

#include "kiss_bytes.h"

namespace orvek::test {

orvek::ui::FileChoice StandInServices::chooseFiles(InputKind kind) {
    return onChooseFiles ? onChooseFiles(kind) : orvek::ui::FileChoice{{}, true};
}

std::optional<orvek::ui::ServerChoice> StandInServices::chooseServer(const orvek::ui::ServerChoice& last) {
    return onChooseServer ? onChooseServer(last) : std::nullopt;
}

void StandInServices::showMessage(orvek::ui::MessageKind kind, const QString& title, const QString& text) {
    messages << title + "|" + text;
    if (onMessage) onMessage(kind, title, text);
}

bool StandInServices::startDetached(const QString& program, const QStringList& arguments) {
    return onStart ? onStart(program, arguments) : WindowServices::startDetached(program, arguments);
}

std::unique_ptr<orvek::ui::MainWindow> windowWithStandIn(StandInServices*& services) {
    auto standIn = std::make_unique<StandInServices>();
    services = standIn.get();
    return std::make_unique<orvek::ui::MainWindow>(".", std::move(standIn));
}

namespace {

// Callsign characters stand shifted left by one bit, padded with spaces.
void putCallsign(std::string& frame, std::size_t at, const char* call) {
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = *call ? *call++ : ' ';
        frame[at + i] = static_cast<char>(static_cast<unsigned char>(c) << 1);
    }
    frame[at + 6] = 0x60;
}

}  // namespace

std::string kissDataFrame(int typeByte, int marker, int payloadBytes) {
    // Index 0 is the KISS command byte, the AX.25 frame follows from index 1.
    std::string frame(static_cast<std::size_t>(20 + payloadBytes), '\0');
    putCallsign(frame, 1, "ORVEK");
    putCallsign(frame, 8, "GROUND");
    frame[15] = 0x03;
    frame[16] = static_cast<char>(0xF0);
    frame[18] = static_cast<char>(typeByte);
    for (std::size_t i = 20; i < frame.size(); ++i) frame[i] = static_cast<char>(marker);
    return kissFrame(0x00, std::string_view(frame).substr(1));
}

std::string kissTimeFrame(const std::string& text) { return kissFrame(0x09, text); }

std::string kissFrames(int typeByte, int count, int firstMarker, int day) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-03-%02d 10:00:%02d", day, (i + 1) % 60);
        bytes += kissTimeFrame(time);
        bytes += kissDataFrame(typeByte, firstMarker + i);
    }
    return bytes;
}

void writeBinaryFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

std::string readBinaryFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace orvek::test
