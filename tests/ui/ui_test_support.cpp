#include "ui_test_support.h"

#include <QLabel>

#include <vector>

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

QString plainText(const orvek::ui::FrameLogText* text) {
    QStringList lines;
    for (qsizetype i = 0; i < text->lineCount(); ++i) lines << text->line(i);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace orvek::test
