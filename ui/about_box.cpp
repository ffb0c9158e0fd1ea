#include "ui/about_box.h"

#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>

#include <algorithm>

namespace orvek::ui {

namespace {

// ui/resources/satellite.svg
constexpr char kSatelliteSvg[] = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" width="244" height="300" viewBox="0 0 244 300">
  <defs>
    <radialGradient id="space" cx="0.5" cy="0.35" r="0.8">
      <stop offset="0" stop-color="#1d2d50"/>
      <stop offset="1" stop-color="#060a14"/>
    </radialGradient>
    <linearGradient id="earth" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#5aa7e0"/>
      <stop offset="0.45" stop-color="#2a6aa8"/>
      <stop offset="1" stop-color="#0f2f57"/>
    </linearGradient>
    <linearGradient id="cells" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#3a5fb8"/>
      <stop offset="1" stop-color="#152a66"/>
    </linearGradient>
    <linearGradient id="side" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#d8dde3"/>
      <stop offset="1" stop-color="#8d96a0"/>
    </linearGradient>
    <linearGradient id="foil" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#f3d27a"/>
      <stop offset="0.5" stop-color="#c9962e"/>
      <stop offset="1" stop-color="#f0c766"/>
    </linearGradient>
  </defs>
  <rect x="0" y="0" width="244" height="300" fill="url(#space)"/>
  <g fill="#ffffff">
    <circle cx="18" cy="22" r="1.2"/>
    <circle cx="61" cy="12" r="0.8"/>
    <circle cx="104" cy="30" r="1.0"/>
    <circle cx="150" cy="16" r="1.4"/>
    <circle cx="201" cy="34" r="0.9"/>
    <circle cx="229" cy="11" r="1.1"/>
    <circle cx="32" cy="74" r="0.9"/>
    <circle cx="222" cy="88" r="1.2"/>
    <circle cx="14" cy="140" r="1.0"/>
    <circle cx="236" cy="160" r="0.8"/>
    <circle cx="48" cy="196" r="1.1"/>
    <circle cx="190" cy="206" r="0.9"/>
    <circle cx="122" cy="58" r="0.7"/>
    <circle cx="84" cy="222" r="0.8"/>
  </g>
  <ellipse cx="122" cy="420" rx="250" ry="170" fill="#7fc3ff" opacity="0.25"/>
  <ellipse cx="122" cy="424" rx="244" ry="164" fill="url(#earth)"/>
  <path d="M -20 292 C 40 262 90 270 130 258 C 170 248 210 262 264 252 L 264 300 L -20 300 Z"
        fill="#3f8f4e" opacity="0.55"/>
  <path d="M 30 276 C 60 268 80 280 110 272" stroke="#ffffff" stroke-width="3" fill="none" opacity="0.35"/>
  <path d="M 150 270 C 175 262 195 268 225 262" stroke="#ffffff" stroke-width="2" fill="none" opacity="0.3"/>
  <g transform="translate(122 128) rotate(-18)">
    <line x1="-30" y1="0" x2="-40" y2="0" stroke="#9aa3ad" stroke-width="3"/>
    <line x1="30" y1="0" x2="40" y2="0" stroke="#9aa3ad" stroke-width="3"/>
    <g>
      <rect x="-112" y="-24" width="72" height="48" fill="url(#cells)" stroke="#c4cbd3" stroke-width="1.5"/>
      <path d="M -94 -24 V 24 M -76 -24 V 24 M -58 -24 V 24 M -112 -8 H -40 M -112 8 H -40"
            stroke="#8fa8e0" stroke-width="0.8"/>
    </g>
    <g>
      <rect x="40" y="-24" width="72" height="48" fill="url(#cells)" stroke="#c4cbd3" stroke-width="1.5"/>
      <path d="M 58 -24 V 24 M 76 -24 V 24 M 94 -24 V 24 M 40 -8 H 112 M 40 8 H 112"
            stroke="#8fa8e0" stroke-width="0.8"/>
    </g>
    <line x1="0" y1="-38" x2="0" y2="-86" stroke="#e6e9ed" stroke-width="1.6"/>
    <circle cx="0" cy="-87" r="2.2" fill="#e6e9ed"/>
    <line x1="-8" y1="38" x2="-22" y2="70" stroke="#e6e9ed" stroke-width="1.4"/>
    <line x1="8" y1="38" x2="22" y2="70" stroke="#e6e9ed" stroke-width="1.4"/>
    <polygon points="-30,-30 -18,-42 42,-42 30,-30" fill="#eef1f4" stroke="#6d7680" stroke-width="1"/>
    <polygon points="30,-30 42,-42 42,26 30,38" fill="#7c8590" stroke="#6d7680" stroke-width="1"/>
    <rect x="-30" y="-30" width="60" height="68" fill="url(#side)" stroke="#6d7680" stroke-width="1"/>
    <rect x="-24" y="-24" width="48" height="28" fill="url(#cells)" stroke="#c4cbd3" stroke-width="0.8"/>
    <path d="M -8 -24 V 4 M 8 -24 V 4 M -24 -10 H 24" stroke="#8fa8e0" stroke-width="0.6"/>
    <rect x="-24" y="10" width="48" height="22" fill="url(#foil)" stroke="#8a6a20" stroke-width="0.6"/>
    <circle cx="-12" cy="21" r="6" fill="#20242a" stroke="#b0b6bd" stroke-width="1.2"/>
    <circle cx="-12" cy="21" r="2.5" fill="#4a6fa5"/>
    <rect x="2" y="15" width="16" height="4" fill="#5b3f10"/>
    <rect x="2" y="23" width="16" height="4" fill="#5b3f10"/>
  </g>
  <text x="122" y="242" text-anchor="middle" font-family="sans-serif" font-size="15"
        font-weight="bold" fill="#ffffff" letter-spacing="4">ORVEK</text>
</svg>
)svg";

// ui/resources/orvek_icon.svg
constexpr char kIconSvg[] = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <defs>
    <linearGradient id="cells" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#4a72cc"/>
      <stop offset="1" stop-color="#1a3178"/>
    </linearGradient>
  </defs>
  <circle cx="32" cy="32" r="30" fill="#0f1d3a"/>
  <path d="M 6 44 A 30 30 0 0 0 58 44 C 44 38 20 38 6 44 Z" fill="#2a6aa8"/>
  <g transform="translate(32 28) rotate(-18)">
    <rect x="-27" y="-7" width="17" height="14" fill="url(#cells)" stroke="#d0d6dd" stroke-width="1"/>
    <rect x="10" y="-7" width="17" height="14" fill="url(#cells)" stroke="#d0d6dd" stroke-width="1"/>
    <line x1="-10" y1="0" x2="-8" y2="0" stroke="#d0d6dd" stroke-width="2"/>
    <line x1="8" y1="0" x2="10" y2="0" stroke="#d0d6dd" stroke-width="2"/>
    <rect x="-8" y="-9" width="16" height="18" fill="#c9ced5" stroke="#5d6670" stroke-width="1"/>
    <rect x="-6" y="1" width="12" height="6" fill="#d9a93f"/>
    <line x1="0" y1="-9" x2="0" y2="-20" stroke="#e6e9ed" stroke-width="1.5"/>
  </g>
</svg>
)svg";

}  // namespace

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

// Positions are kept in twips, 15 to a pixel.
int px(int twips) { return (twips + 7) / 15; }
QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

QPixmap renderSvg(const QByteArray& svg, QSize size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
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

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(false);
    setFixedSize(px(7950), px(6165));
    setWindowIcon(QIcon(renderSvg(windowIconSvg(), QSize(64, 64), 1.0)));

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    const QFont base = font();  // the system's sans serif stands in for MS Sans Serif

    addLabel(this, "Label1", QStringLiteral("ORVEK Telemetry Decoder"), twipsRect(120, 120, 3855, 375),
             sized(base, 13.5));
    addLabel(this, "Label10", QString::fromUtf8(kRightsNotice), twipsRect(120, 840, 3255, 255), base);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipsRect(120, 1440, 3375, 615));
    auto* version = addLabel(frame, "Label2", QString(), twipsRect(120, 240, 3135, 255), base);
    version->setAlignment(Qt::AlignCenter);

    auto* beta = addLabel(this, "Label12", QStringLiteral("BETA VERSION"), twipsRect(120, 2880, 2655, 375),
                          sized(base, 13.5, true));
    QPalette red = beta->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    beta->setPalette(red);

    addLabel(this, "Label9", missionText(), twipsRect(120, 3480, 3975, 855), base, true);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    const QRect imagePlace = twipsRect(4200, 0, 3660, 4500);
    image->setGeometry(imagePlace);
    image->setPixmap(renderSvg(satelliteSvg(), imagePlace.size(), devicePixelRatioF()));

    // The disclaimer: Arial where there is one, else the system's sans serif;
    // made smaller only if it would not fit above the box's lower edge.
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    arial.setPointSizeF(8.25);
    const QRect disclaimerPlace = twipsRect(120, 4680, 7695, 1335);
    auto* disclaimerLabel = addLabel(this, "Label11", QString(), disclaimerPlace, arial, true);
    QPalette grey = disclaimerLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    disclaimerLabel->setPalette(grey);

    // Load: the version line and the disclaimer.
    version->setText(versionLine());
    disclaimerLabel->setText(disclaimer());
    const int room = height() - disclaimerPlace.top() - 4;
    while (disclaimerLabel->heightForWidth(disclaimerPlace.width()) > room && arial.pointSizeF() > 6.0) {
        arial.setPointSizeF(arial.pointSizeF() - 0.25);
        disclaimerLabel->setFont(arial);
    }
    disclaimerLabel->setGeometry(
        disclaimerPlace.adjusted(0, 0, 0,
                                 std::max(0, disclaimerLabel->heightForWidth(disclaimerPlace.width()) -
                                                 disclaimerPlace.height())));
}

QString AboutBox::versionLine() { return QString::fromLatin1(kAboutVersionLine); }

QString AboutBox::disclaimer() { return QString::fromLatin1(kDisclaimer); }

QString AboutBox::missionText() { return QString::fromLatin1(kMission); }

void showAboutBox(QWidget* mainWindow) {
    QPointer<AboutBox>& box = theBox();
    if (!box) {
        box = new AboutBox(mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    box->show();
    box->raise();
    box->activateWindow();
}

AboutBox* openAboutBox() { return theBox().data(); }

QByteArray satelliteSvg() { return QByteArray(kSatelliteSvg).trimmed(); }

QByteArray windowIconSvg() { return QByteArray(kIconSvg).trimmed(); }

}  // namespace orvek::ui
