// Keeps every window the program opens on its screen: a dialog larger than
// the screen's free area (a large scale factor on a small screen) is made
// as small as its contents allow and moved inside it.
#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace orvek::ui {

// Room the window system takes around a window (border and title bar) when
// it is not known yet.
inline constexpr int kAssumedFrameWidth = 16;
inline constexpr int kAssumedFrameHeight = 48;

// Sizes and places window within available, as far as its least size allows.
void fitWindowInto(QWidget* window, const QRect& available);

// Watches the whole application: every top-level window other than the main
// one is fitted to its screen when it is shown.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    explicit ScreenFit(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* mainWindow_;
};

}  // namespace orvek::ui
