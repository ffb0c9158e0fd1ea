/*
 * Keeps top-level windows other than the main one inside their screen's free area. An
 * application-wide event filter sees each Show event of a plain window, dialog or sheet, and hands
 * that window and its screen's available geometry (through wholePixelArea) to fitWindowInto. The
 * filter calls it at once, then again from the event loop for windows that resize themselves after
 * showing. fitWindowInto first shrinks the client size to the room left after the frame, then
 * clamps the frame's corner so the whole frame lies inside the area.
 */
#include "ui/screen_fit.h"

#include "ui/widget_support.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orvek::ui {

// Works in frame terms: room is the available size less the frame's extra size. Example: available
// 1280x720 before framing, assumed frame 16x48, room 1264x672. A 1400x800 resizable window becomes
// 1264x672, while a fixed 1400x800 one keeps its size and is only moved.
void fitWindowInto(QWidget* window, const QRect& available) {
    if (!window || available.isEmpty()) return;
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    // Before the window system framed it, assume a border and a title bar.
    const bool framed = outer != inner;
    const QSize frame = framed ? outer.size() - inner.size() : QSize(kAssumedFrameWidth, kAssumedFrameHeight);
    const QSize room = available.size() - frame;
    QSize size = inner.size();
    if (size.width() > room.width() || size.height() > room.height()) {
        // A fixed-size window keeps its size; a laid-out one may go below
        // what its layout asks for, its lists and views then scroll.
        const bool fixed = window->minimumSize() == window->maximumSize();
        if (!fixed) {
            // Without this, the layout's default constraint can set the window's minimum back to
            // its own minimum size, undoing the lowered minimum below.
            if (QLayout* layout = window->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
            window->setMinimumSize(window->minimumSize().boundedTo(room));
        }
        size = size.boundedTo(room).expandedTo(window->minimumSize());
        if (size != inner.size()) window->resize(size);
    }
    const QSize whole = size + frame;
    QPoint corner = framed ? outer.topLeft() : inner.topLeft();
    // std::max keeps std::clamp's upper bound at or above its lower bound. Example: area left 0,
    // right 1279, window 1300 wide: the bound would be -20, so x becomes 0 and the window
    // overhangs on the right.
    corner.setX(std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() + 1 - whole.width())));
    corner.setY(std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - whole.height())));
    // move() places a top-level window by its frame, so the corner computed above includes the
    // frame.
    if (corner != (framed ? outer.topLeft() : inner.topLeft())) window->move(corner);
}

// Parented to the main window, so the filter goes away with it; installed on the application, so
// it sees events of every object.
ScreenFit::ScreenFit(QWidget* mainWindow) : QObject(mainWindow), mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if (w->isWindow() && w != mainWindow_ && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet)) {
            const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
            if (screen) fitWindowInto(w, wholePixelArea(screen->availableGeometry(), screen->devicePixelRatio()));
            // Some dialogs size themselves again once shown: once more after that.
            QMetaObject::invokeMethod(
                this,
                [w = QPointer<QWidget>(w)] {
                    if (!w || !w->isVisible()) return;
                    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
                    if (s) fitWindowInto(w, wholePixelArea(s->availableGeometry(), s->devicePixelRatio()));
                },
                Qt::QueuedConnection);
        }
    }
    // The filter only watches: the base result lets the Show event go on to the window.
    return QObject::eventFilter(watched, event);
}

}  // namespace orvek::ui
