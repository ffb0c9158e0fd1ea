// Whether Shift or the right mouse button is "newly held": down at the moment
// of the query and pressed since the previous query. A selection made so
// draws the three components of a vector quantity together.
#pragma once

#include <QObject>

namespace orvek::ui {

class HeldKeyProbe : public QObject {
    Q_OBJECT
public:
    // Watches the key and mouse events of the whole application.
    explicit HeldKeyProbe(QObject* parent = nullptr);
    ~HeldKeyProbe() override;

    // Asks for Shift, then for the right button (both are always asked, and
    // each answer forgets the presses seen before it); true when either is
    // newly held.
    bool shiftOrRightButtonNewlyHeld();

    bool shiftNewlyHeld();
    bool rightButtonNewlyHeld();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shiftDown_ = false;
    bool shiftPressed_ = false;
    bool rightDown_ = false;
    bool rightPressed_ = false;
};

}  // namespace orvek::ui
