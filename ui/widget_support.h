// Small helpers the window's parts share: places given in twips, texts of
// the engine (Latin-1) as QStrings, and fonts made smaller until text fits.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <string_view>

class QLineEdit;

namespace orvek::ui {

// Places are given in twips, as the window was drawn; 15 twips make a pixel.
// Every place is a whole number of pixels, so the division is exact.
constexpr int twips(int t) { return t / 15; }
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

// The part of a screen's available area (in the window's pixels) whose every
// pixel lies wholly on the screen's device pixels. With any scale but 1 (a
// font DPI of 144 gives 1.5) Qt rounds the screen's place and size to whole
// window pixels, up as often as down: a window as tall as that rounded size
// can end a device pixel below the screen. One pixel in from each rounded
// edge holds.
QRect wholePixelArea(const QRect& available, qreal devicePixelRatio);

// The engine's texts are Latin-1.
inline QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The width in pixels that a line edit's text may take without being
// scrolled out of view (frame, text margins and the cursor left out).
int lineEditTextRoom(const QLineEdit* edit);

// The font made smaller in steps of a quarter point until `fits` holds or
// it reaches 6 points; the font itself when it fits already.
QFont shrunkToFit(QFont font, const std::function<bool(const QFont&)>& fits);

}  // namespace orvek::ui
