#include "ui/widget_support.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace orvek::ui {

int lineEditTextRoom(const QLineEdit* edit) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QMargins margins = edit->textMargins();
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(margins);
    // A line edit keeps 2 pixels on either side of its text and one for the
    // cursor; one more pixel allows for the rounding of text widths.
    return contents.width() - 2 * 2 - 1 - 1;
}

QFont shrunkToFit(QFont font, const std::function<bool(const QFont&)>& fits) {
    while (!fits(font) && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.25);
    return font;
}

QRect wholePixelArea(const QRect& available, qreal devicePixelRatio) {
    if (available.isEmpty() || devicePixelRatio == 1.0) return available;
    // An edge at 0 is exact at any scale.
    return available.adjusted(available.left() != 0 ? 1 : 0, available.top() != 0 ? 1 : 0, -1, -1);
}

}  // namespace orvek::ui
