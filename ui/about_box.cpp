#include "ui/about_box.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>

#include "ui/control_names.h"
#include "ui/pictures.h"
#include "ui/widget_support.h"

namespace orvek::ui {

namespace {

constexpr char kDisclaimer[] =
    "THIS SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND. ALL WARRANTIES, EXPRESS OR IMPLIED, "
    "INCLUDING ANY IMPLIED WARRANTY THAT IT IS FIT FOR SALE OR FOR A PARTICULAR USE, ARE DISCLAIMED. THE "
    "DECODED VALUES MAY BE INCOMPLETE OR WRONG. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY DAMAGES, "
    "DIRECT OR INDIRECT, INCLUDING LOST DATA, LOST TIME, OR LOST PROFITS, ARISING IN ANY WAY FROM THE USE "
    "OF THIS SOFTWARE OR FROM BEING UNABLE TO USE IT. YOU USE IT ENTIRELY AT YOUR OWN RISK.";

constexpr char kMission[] =
    "ORVEK is a small satellite in low Earth orbit. Radio amateurs who receive its "
    "telemetry help to follow its power, computer and attitude systems.";

constexpr char kRightsNotice[] = "\u00A9 2019 ORVEK ground software team";

QPointer<AboutBox>& theBox() {
    static QPointer<AboutBox> box;
    return box;
}

// A label at its place; where the system's fonts are wider than the text was
// planned for, it grows to the right (one line) or downwards (wrapped text).
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QRect place, const QFont& font,
                 bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (wrap)
        place.setHeight(std::max(place.height(), label->heightForWidth(place.width())));
    else
        place.setWidth(std::max(place.width(), label->sizeHint().width()));
    place.setHeight(std::max(place.height(), wrap ? 0 : label->sizeHint().height()));
    label->setGeometry(place);
    return label;
}

QFont sized(QFont font, qreal points, bool bold = false) {
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Room the window system takes around a dialog: border and title bar.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

// The box was drawn for 530x411 pixels. Where the screen has less room (a
// small screen, or a large scale factor) the whole box is drawn smaller,
// fonts and picture with it, so that none of it lies off the screen.
qreal scaleToFit(const QWidget* parent) {
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return 1.0;
    const QRect room = wholePixelArea(screen->availableGeometry(), screen->devicePixelRatio());
    const qreal across = qreal(room.width() - kFrameWidth) / twips(7950);
    const qreal down = qreal(room.height() - kFrameHeight) / twips(6165);
    return std::clamp(std::min(across, down), 0.3, 1.0);
}

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(control::kAboutBox);
    setWindowTitle(QStringLiteral("Info"));
    setModal(false);
    const qreal scale = scaleToFit(parent);
    const auto at = [scale](int left, int top, int width, int height) {
        const QRect r = twipsRect(left, top, width, height);
        return QRect(qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale),
                     qRound(r.height() * scale));
    };
    setFixedSize(at(0, 0, 7950, 6165).size());
    setWindowIcon(programIcon());

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    QFont base = font();  // the system's sans serif stands in for MS Sans Serif
    if (scale < 1.0) base.setPointSizeF(base.pointSizeF() * scale);

    addLabel(this, control::kAboutTitle, QStringLiteral("ORVEK Telemetry Decoder"), at(120, 120, 3855, 375),
             sized(base, 13.5 * scale));
    addLabel(this, control::kAboutRights, QString::fromUtf8(kRightsNotice), at(120, 840, 3255, 255), base);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(control::kAboutFrame);
    frame->setGeometry(at(120, 1440, 3375, 615));
    auto* version = addLabel(frame, control::kAboutVersion, QString(), at(120, 240, 3135, 255), base);
    version->setAlignment(Qt::AlignCenter);

    auto* archive = addLabel(this, control::kAboutArchive, QString(), at(120, 2175, 3975, 600), base, true);
    archive->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* beta = addLabel(this, control::kAboutBeta, QStringLiteral("BETA VERSION"), at(120, 2880, 2655, 375),
                          sized(base, 13.5 * scale, true));
    QPalette red = beta->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    beta->setPalette(red);

    addLabel(this, control::kAboutMission, missionText(), at(120, 3480, 3975, 855), base, true);

    auto* image = new QLabel(this);
    image->setObjectName(control::kAboutImage);
    const QRect imagePlace = at(4200, 0, 3660, 4500);
    image->setGeometry(imagePlace);
    image->setPixmap(renderSvg(satelliteSvg(), imagePlace.size(), devicePixelRatioF()));

    // The disclaimer: Arial where there is one, else the system's sans serif;
    // made smaller only if it would not fit above the box's lower edge.
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    arial.setPointSizeF(8.25 * scale);
    const QRect disclaimerPlace = at(120, 4680, 7695, 1335);
    auto* disclaimerLabel = addLabel(this, control::kAboutDisclaimer, QString(), disclaimerPlace, arial, true);
    QPalette grey = disclaimerLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    disclaimerLabel->setPalette(grey);

    // Load: the version line and the disclaimer.
    version->setText(versionLine());
    disclaimerLabel->setText(disclaimer());
    const int room = height() - disclaimerPlace.top() - 4;
    shrunkToFit(arial, [&](const QFont& font) {
        disclaimerLabel->setFont(font);
        return disclaimerLabel->heightForWidth(disclaimerPlace.width()) <= room;
    });
    disclaimerLabel->setGeometry(
        disclaimerPlace.adjusted(0, 0, 0,
                                 std::max(0, disclaimerLabel->heightForWidth(disclaimerPlace.width()) -
                                                 disclaimerPlace.height())));
}

void AboutBox::setArchiveText(const QString& text) {
    auto* label = findChild<QLabel*>(control::kAboutArchive);
    if (!label) return;
    // The text's own words wrap; a path has none to wrap at, so it loses its middle.
    const int width = label->width();
    QStringList lines;
    for (const QString& word : text.split(u' ')) {
        if (!lines.isEmpty() && label->fontMetrics().horizontalAdvance(lines.back() + u' ' + word) <= width)
            lines.back() += u' ' + word;
        else
            lines << label->fontMetrics().elidedText(word, Qt::ElideMiddle, width);
    }
    label->setText(lines.join(u'\n'));
    label->setToolTip(text);
}

QString AboutBox::versionLine() { return QString::fromLatin1(kAboutVersionLine); }

QString AboutBox::disclaimer() { return QString::fromLatin1(kDisclaimer); }

QString AboutBox::missionText() { return QString::fromLatin1(kMission); }

void showAboutBox(QWidget* mainWindow, const QString& archiveText) {
    QPointer<AboutBox>& box = theBox();
    if (!box) {
        box = new AboutBox(mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    box->setArchiveText(archiveText);
    box->show();
    box->raise();
    box->activateWindow();
}

AboutBox* openAboutBox() { return theBox().data(); }

}  // namespace orvek::ui
