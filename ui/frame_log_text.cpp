#include "ui/frame_log_text.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace orvek::ui {

FrameLogText::FrameLogText(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

QString FrameLogText::line(qsizetype i) const {
    if (i < 0 || i >= lineCount()) return {};
    const std::string& s = lines_[static_cast<std::size_t>(i)];
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString FrameLogText::toPlainText() const {
    std::string all;
    std::size_t size = 0;
    for (const std::string& s : lines_) size += s.size() + 1;
    all.reserve(size);
    bool first = true;
    for (const std::string& s : lines_) {
        if (!first) all += '\n';
        all += s;
        first = false;
    }
    return QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size()));
}

void FrameLogText::noteWidth(const std::string& line) {
    if (line.size() > widest_.size()) widest_ = line;
}

void FrameLogText::appendLines(std::vector<std::string>&& lines) {
    for (std::string& s : lines) {
        noteWidth(s);
        lines_.push_back(std::move(s));
    }
    lines.clear();
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::insertLine(qsizetype at, std::string line) {
    at = std::clamp<qsizetype>(at, 0, lineCount());
    noteWidth(line);
    lines_.insert(lines_.begin() + at, std::move(line));
    if (hasSelection())
        for (Position* p : {&anchor_, &cursor_})
            if (p->line >= at) ++p->line;
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::replaceLine(qsizetype at, std::string line) {
    if (at < 0 || at >= lineCount()) return;
    noteWidth(line);
    lines_[static_cast<std::size_t>(at)] = std::move(line);
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::removeLines(qsizetype first, qsizetype count) {
    first = std::clamp<qsizetype>(first, 0, lineCount());
    count = std::clamp<qsizetype>(count, 0, lineCount() - first);
    if (count == 0) return;
    lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
    // A selection that lost text is let go; one below the removed lines moves up with them.
    const auto [from, to] = orderedSelection();
    if (hasSelection()) {
        if (to.line >= first && from.line < first + count) clearSelection();
        else if (from.line >= first + count) setSelection({anchor_.line - count, anchor_.column}, {cursor_.line - count, cursor_.column});
    }
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::clear() {
    lines_.clear();
    widest_.clear();
    clearSelection();
    updateScrollBars();
    viewport()->update();
}

int FrameLogText::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

qsizetype FrameLogText::firstLineInView() const { return verticalScrollBar()->value(); }

int FrameLogText::linesInView() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight()); }

void FrameLogText::updateScrollBars() {
    const int shown = linesInView();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>(std::max<qsizetype>(0, lineCount() - shown)));
    v->setPageStep(shown);
    v->setSingleStep(1);
    const int width = fontMetrics().horizontalAdvance(QString::fromUtf8(widest_.data(), static_cast<qsizetype>(widest_.size()))) +
                      2 * kMargin;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2));
}

void FrameLogText::showLastLine() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    horizontalScrollBar()->setValue(0);
}

std::pair<FrameLogText::Position, FrameLogText::Position> FrameLogText::orderedSelection() const {
    const bool inOrder = anchor_.line < cursor_.line || (anchor_.line == cursor_.line && anchor_.column <= cursor_.column);
    return inOrder ? std::pair{anchor_, cursor_} : std::pair{cursor_, anchor_};
}

void FrameLogText::setSelection(Position anchor, Position cursor) {
    if (anchor == anchor_ && cursor == cursor_) return;
    anchor_ = anchor;
    cursor_ = cursor;
    viewport()->update();
}

QString FrameLogText::selectedText() const {
    if (!hasSelection()) return {};
    const auto [from, to] = orderedSelection();
    QString text;
    for (qsizetype l = std::max<qsizetype>(0, from.line); l <= to.line && l < lineCount(); ++l) {
        const QString s = line(l);
        const qsizetype a = l == from.line ? std::clamp<qsizetype>(from.column, 0, s.size()) : 0;
        const qsizetype b = l == to.line ? std::clamp<qsizetype>(to.column, a, s.size()) : s.size();
        text += s.mid(a, b - a);
        if (l != to.line) text += QLatin1Char('\n');
    }
    return text;
}

void FrameLogText::selectAll() {
    if (lineCount() == 0) return;
    setSelection({0, 0}, {lineCount() - 1, line(lineCount() - 1).size()});
    selectionToPrimary();
}

void FrameLogText::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void FrameLogText::selectionToPrimary() const {
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

FrameLogText::Position FrameLogText::positionAt(const QPoint& point) const {
    if (lineCount() == 0) return {};
    const qsizetype row = point.y() < kMargin ? -1 : (point.y() - kMargin) / lineHeight();
    const qsizetype l = std::clamp<qsizetype>(firstLineInView() + row, 0, lineCount() - 1);
    const QString s = line(l);
    const QFontMetrics fm(font());
    const int x = point.x() - kMargin + horizontalScrollBar()->value();
    // The character boundary nearest to x: past the middle of a character
    // is after it.
    qsizetype lo = 0;
    qsizetype hi = s.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(s.left(mid)) - fm.horizontalAdvance(s.at(mid - 1)) / 2 <= x) lo = mid;
        else hi = mid - 1;
    }
    return {l, lo};
}

void FrameLogText::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics fm(font());
    const int lh = lineHeight();
    const int x0 = kMargin - horizontalScrollBar()->value();
    const bool selected = hasSelection();
    const auto [from, to] = orderedSelection();
    const QColor text = palette().color(QPalette::Text);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    const QRect area = event->rect();
    int y = kMargin;
    for (qsizetype l = firstLineInView(); l < lineCount() && y < viewport()->height(); ++l, y += lh) {
        if (y + lh <= area.top() || y > area.bottom()) continue;
        const QString s = line(l);
        const int baseline = y + fm.ascent();
        if (!selected || l < from.line || l > to.line) {
            painter.setPen(text);
            painter.drawText(x0, baseline, s);
            continue;
        }
        const qsizetype a = l == from.line ? std::clamp<qsizetype>(from.column, 0, s.size()) : 0;
        const qsizetype b = l == to.line ? std::clamp<qsizetype>(to.column, a, s.size()) : s.size();
        const int xa = x0 + fm.horizontalAdvance(s.left(a));
        // A selected line end shows as a space.
        const int xb = x0 + fm.horizontalAdvance(s.left(b)) + (l != to.line ? fm.horizontalAdvance(QLatin1Char(' ')) : 0);
        const QRect band(xa, y, xb - xa, lh);
        painter.fillRect(band, palette().brush(QPalette::Highlight));
        painter.setPen(text);
        painter.drawText(x0, baseline, s);
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        painter.setPen(highlightedText);
        painter.drawText(x0, baseline, s);
        painter.restore();
    }
}

void FrameLogText::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void FrameLogText::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateScrollBars();
        viewport()->update();
    }
}

void FrameLogText::scrollContentsBy(int, int) { viewport()->update(); }

bool FrameLogText::event(QEvent* event) {
    // Copy and Select All are its own while it has focus, whatever shortcut the window has.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void FrameLogText::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        // Home and End go to the start and end of the lines, with Ctrl to the first and last line.
        case Qt::Key_Home:
            h->setValue(h->minimum());
            if (control) v->setValue(v->minimum());
            break;
        case Qt::Key_End:
            h->setValue(h->maximum());
            if (control) v->setValue(v->maximum());
            break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void FrameLogText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const Position at = positionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) setSelection(anchor_, at);
    else setSelection(at, at);
    selecting_ = true;
}

void FrameLogText::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging beyond the view scrolls it.
    const QPoint p = event->position().toPoint();
    if (p.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (p.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    setSelection(anchor_, positionAt(p));
}

void FrameLogText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) return QAbstractScrollArea::mouseReleaseEvent(event);
    selecting_ = false;
    selectionToPrimary();
}

void FrameLogText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lineCount() == 0) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const qsizetype l = positionAt(event->position().toPoint()).line;
    setSelection({l, 0}, {l, line(l).size()});
    selecting_ = false;
    selectionToPrimary();
}

void FrameLogText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &FrameLogText::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, &FrameLogText::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

}  // namespace orvek::ui
