#include "ui_test_support.h"

#include <QLabel>

#include <QFile>
#include <algorithm>
#include <vector>

#include "kiss_bytes.h"
#include "telemetry_frame.h"

namespace orvek::test {

orvek::ui::FileChoice StandInServices::chooseFiles(InputKind kind) {
    return onChooseFiles ? onChooseFiles(kind) : orvek::ui::FileChoice{{}, true};
}

std::optional<orvek::ui::ServerChoice> StandInServices::chooseServer(const orvek::ui::ServerChoice& last) {
    return onChooseServer ? onChooseServer(last) : std::nullopt;
}

std::optional<orvek::ui::ArchiveRangeChoice> StandInServices::chooseArchiveRange(const QString& title,
                                                                                const orvek::ui::ArchiveRangeChoice& last) {
    return onChooseArchiveRange ? onChooseArchiveRange(title, last) : std::nullopt;
}

QString StandInServices::chooseCsvStem(const QString& suggested) {
    return onChooseCsvStem ? onChooseCsvStem(suggested) : QString();
}

QString StandInServices::chooseArchiveFile(const QString& current) {
    return onChooseArchiveFile ? onChooseArchiveFile(current) : QString();
}

std::optional<orvek::ui::SharedArchiveChoice> StandInServices::chooseSharedArchive(
    const orvek::ui::SharedArchiveChoice& current) {
    return onChooseSharedArchive ? onChooseSharedArchive(current) : std::nullopt;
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

std::string kissDataFrame(int typeByte, int marker, int payloadBytes) {
    // The AX.25 frame runs from index 1 to the last payload byte.
    std::vector<std::uint8_t> frame =
        telemetryFrame(typeByte, kFirstFieldIndex - 1 + payloadBytes, {"ORVEK", "GROUND", false});
    std::fill(frame.begin() + (kFirstFieldIndex - 1), frame.end(), static_cast<std::uint8_t>(marker));
    return kissFrame(kKissDataCommand, std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

std::string kissTimeFrame(const std::string& text) { return kissFrame(kKissTimeCommand, text); }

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

void expectAboutBoxLaidOut(const QWidget* box) {
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 8);
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QRect r = label->geometry();
        EXPECT_TRUE(label->parentWidget()->rect().contains(r));
        if (label->objectName() == "Image1") continue;
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(r.width()), r.height());
        } else {
            EXPECT_LE(label->sizeHint().width(), r.width());
            EXPECT_LE(label->fontMetrics().height(), r.height());
        }
    }
    const char* placed[] = {"Label1", "Label10", "Frame1", "LabelArchive", "Label12", "Label9", "Image1", "Label11"};
    for (std::size_t i = 0; i < std::size(placed); ++i)
        for (std::size_t j = i + 1; j < std::size(placed); ++j) {
            const QRect ri = box->findChild<QWidget*>(placed[i])->geometry();
            const QRect rj = box->findChild<QWidget*>(placed[j])->geometry();
            EXPECT_FALSE(ri.intersects(rj)) << placed[i] << " and " << placed[j];
        }
}

}  // namespace orvek::test
