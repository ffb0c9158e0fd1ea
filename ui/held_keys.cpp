/*
 * Follows Shift and the right mouse button through an application-wide event filter, keeping for
 * each a down flag set by presses and cleared by releases, and a pressed flag set by each press. A
 * query counts the input as down when its flag or Qt's live state says so, answers true only if it
 * was also pressed, and clears the pressed flag, so each press is reported at most once.
 */
#include "ui/held_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orvek::ui {

HeldKeyProbe::HeldKeyProbe(QObject* parent) : QObject(parent) {
    // Without an application object no filter is installed and no press is seen, so every query
    // answers false.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

HeldKeyProbe::~HeldKeyProbe() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool HeldKeyProbe::shiftOrRightButtonNewlyHeld() {
    const bool shift = shiftNewlyHeld();
    const bool right = rightButtonNewlyHeld();
    return shift || right;
}

bool HeldKeyProbe::shiftNewlyHeld() {
    // E.g. Shift pressed and held: the first query answers true, the next false until another
    // Shift key press event arrives.
    const bool down = shiftDown_ || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    const bool result = down && shiftPressed_;
    shiftPressed_ = false;
    return result;
}

bool HeldKeyProbe::rightButtonNewlyHeld() {
    const bool down = rightDown_ || (QGuiApplication::mouseButtons() & Qt::RightButton);
    const bool result = down && rightPressed_;
    rightPressed_ = false;
    return result;
}

bool HeldKeyProbe::eventFilter(QObject* watched, QEvent* event) {
    // An event passed up the parent chain comes by more than once; setting
    // the flags again changes nothing.
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
                shiftDown_ = true;
                shiftPressed_ = true;
            }
            break;
        case QEvent::KeyRelease:
            // Auto-repeat releases while Shift is held are ignored, so the down flag stays set.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                shiftDown_ = false;
            break;
        case QEvent::MouseButtonPress:
        // The second press of a double click arrives as MouseButtonDblClick, and it counts as a
        // press too.
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                rightDown_ = true;
                rightPressed_ = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) rightDown_ = false;
            break;
        case QEvent::ApplicationDeactivate:
            // Releases made while another program has the input are never seen.
            shiftDown_ = false;
            rightDown_ = false;
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvek::ui
