#include "ui/widget_support.h"

namespace orvek::ui {

QFont shrunkToFit(QFont font, const std::function<bool(const QFont&)>& fits) {
    while (!fits(font) && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.25);
    return font;
}

}  // namespace orvek::ui
