/*
 * Shows the frame log's lines in a scroll area and turns mouse and key input into caret and
 * selection changes. The lines live in a deque of FrameLogLine and are turned into QString only
 * when they are painted or measured. The vertical scroll bar counts lines and the horizontal one
 * counts pixels, taken from the widest line seen. The widget is itself the TextLines that
 * selection_ reads, so every change to lines_ must be followed by the matching TextSelection call
 * and a scroll bar update. Points become places through positionAt and columnAtX. The selection is
 * copied to the primary selection at the end of each mouse or Shift gesture.
 */
#include "ui/frame_log_text.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>

namespace orvek::ui {

FrameLogText::FrameLogText(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

// An index out of range gives an empty string, so a selection that still names a removed line
// reads it as empty.
QString FrameLogText::line(qsizetype i) const {
    if (i < 0 || i >= lineCount()) return {};
    const std::string s = textOf(lines_[static_cast<std::size_t>(i)]);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void latin1ToUtf8(std::string& line) {
    // Plain ASCII returns at once, without building a copy.
    if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
    std::string utf8;
    // Each byte becomes at most two, so size * 2 is enough.
    utf8.reserve(line.size() * 2);
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            // A byte of 0x80 or above becomes two bytes: 0xE9 gives 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    line = std::move(utf8);
}

// Only lines that report isFrame() are converted; any other line's text is returned as stored.
std::string FrameLogText::textOf(const FrameLogLine& line) {
    if (!line.isFrame()) return line.text();
    std::string text = line.text();
    latin1ToUtf8(text);  // a receive time taken from a text frame may hold any byte
    return text;
}

// Lines are compared by size(), not by drawn width, so a font's wide characters do not change
// which line is kept.
void FrameLogText::noteWidth(const FrameLogLine& line) {
    // Only a new widest line is written out.
    if (line.size() <= widestSize_) return;
    widestSize_ = line.size();
    widest_ = textOf(line);
}

// The elements are moved out, so the vector is cleared rather than left holding moved-from lines.
// Appended lines come after every place, so the selection needs no update.
void FrameLogText::appendLines(std::vector<FrameLogLine>&& lines) {
    for (FrameLogLine& l : lines) {
        noteWidth(l);
        lines_.push_back(std::move(l));
    }
    lines.clear();
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::insertLine(qsizetype at, std::string line) {
    // A position past the end appends the line.
    at = std::clamp<qsizetype>(at, 0, lineCount());
    FrameLogLine added(std::move(line));
    noteWidth(added);
    // This is read before the insert, because lineInserted must know whether the text was empty.
    const bool hadLines = !lines_.empty();
    lines_.insert(lines_.begin() + at, std::move(added));
    selection_.lineInserted(at, hadLines);
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::replaceLine(qsizetype at, std::string line) {
    // An index out of range is ignored. The selection keeps its places, because the line count
    // does not change.
    if (at < 0 || at >= lineCount()) return;
    FrameLogLine replacement(std::move(line));
    noteWidth(replacement);
    lines_[static_cast<std::size_t>(at)] = std::move(replacement);
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::removeLines(qsizetype first, qsizetype count) {
    // Example: with 10 lines, removeLines(8, 5) removes only the 2 lines that exist.
    first = std::clamp<qsizetype>(first, 0, lineCount());
    count = std::clamp<qsizetype>(count, 0, lineCount() - first);
    if (count == 0) return;
    lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
    // This call comes after the erase, because linesRemoved clamps places against the lines that
    // remain.
    selection_.linesRemoved(first, count);
    updateScrollBars();
    viewport()->update();
}

// widest_ is reset here, so the horizontal range can shrink again.
void FrameLogText::clear() {
    lines_.clear();
    widest_.clear();
    widestSize_ = 0;
    clearSelection();
    updateScrollBars();
    viewport()->update();
}

// At least 1, because linesInView and positionAt divide by this.
int FrameLogText::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

qsizetype FrameLogText::firstLineInView() const { return verticalScrollBar()->value(); }

// Example: a viewport 404 pixels high with lines of 20 gives (404 - 4) / 20 = 20.
int FrameLogText::linesInView() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight()); }

void FrameLogText::updateScrollBars() {
    const int shown = linesInView();
    QScrollBar* v = verticalScrollBar();
    // Example: 100 lines with 20 in view give a range of 0 to 80; at 80 the last line sits at the
    // bottom.
    v->setRange(0, static_cast<int>(std::max<qsizetype>(0, lineCount() - shown)));
    v->setPageStep(shown);
    v->setSingleStep(1);
    const int width = fontMetrics().horizontalAdvance(QString::fromUtf8(widest_.data(), static_cast<qsizetype>(widest_.size()))) +
                      2 * kMargin;
    QScrollBar* h = horizontalScrollBar();
    // The range is the widest line's width plus both margins, less the viewport width, so it is 0
    // when everything fits.
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2));
}

// The scroll bar's maximum is the value that puts the last line at the bottom of the view.
void FrameLogText::showLastLine() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    horizontalScrollBar()->setValue(0);
}

void FrameLogText::setSelection(Position anchor, Position cursor) {
    if (selection_.set(anchor, cursor)) viewport()->update();
}

void FrameLogText::selectAll() {
    // Nothing happens on empty text, so the primary selection is left alone.
    if (lineCount() == 0) return;
    if (selection_.selectAll()) viewport()->update();
    selectionToPrimary();
}

void FrameLogText::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void FrameLogText::selectionToPrimary() const {
    QClipboard* clipboard = QApplication::clipboard();
    // supportsSelection is true only where the platform has a primary selection, such as X11.
    if (hasSelection() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

FrameLogText::Position FrameLogText::positionAt(const QPoint& point) const {
    if (lineCount() == 0) return {};
    const qsizetype row = point.y() < kMargin ? -1 : (point.y() - kMargin) / lineHeight();
    const qsizetype l = std::clamp<qsizetype>(firstLineInView() + row, 0, lineCount() - 1);
    // The x is put into text coordinates: less the margin, plus the horizontal scroll.
    return {l, columnAtX(line(l), point.x() - kMargin + horizontalScrollBar()->value(), true)};
}

// A binary search over prefix widths; mid rounds up, so lo always grows and the loop ends. Example
// on "ab" with characters 8 wide at x 5: nearest gives 1, because 8 - 4 is at most 5; otherwise it
// gives 0, the 'a' under x.
qsizetype FrameLogText::columnAtX(const QString& s, int x, bool nearest) const {
    const QFontMetrics fm(font());
    // The last boundary at or before x; nearest: past the middle of a
    // character is after it.
    qsizetype lo = 0;
    qsizetype hi = s.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        const int half = nearest ? fm.horizontalAdvance(s.at(mid - 1)) / 2 : 0;
        if (fm.horizontalAdvance(s.left(mid)) - half <= x) lo = mid;
        else hi = mid - 1;
    }
    // The character form is held to the last character, so an x past the end picks the last one;
    // an empty line gives 0.
    return nearest ? lo : std::min(lo, std::max<qsizetype>(0, s.size() - 1));
}

// The result is in text coordinates, with no margin or scroll applied.
int FrameLogText::xOf(Position p) const {
    const QString s = line(p.line);
    return QFontMetrics(font()).horizontalAdvance(s.left(std::clamp<qsizetype>(p.column, 0, s.size())));
}

// The functions capture this, so the view is meant to be used at once, as move uses it.
CaretView FrameLogText::caretView() const {
    return {firstLineInView(), linesInView(), [this](Position p) { return xOf(p); },
            [this](qsizetype l, int x) { return columnAtX(line(l), x, true); }};
}

void FrameLogText::ensureCaretVisible() {
    const Position p = selection_.clamped(selection_.cursor());
    QScrollBar* v = verticalScrollBar();
    const int shown = linesInView();
    if (p.line < v->value()) v->setValue(static_cast<int>(p.line));
    else if (p.line >= v->value() + shown) v->setValue(static_cast<int>(p.line) - shown + 1);
    QScrollBar* h = horizontalScrollBar();
    const int x = xOf(p);
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    // The horizontal test uses the text width inside the margins.
    if (x < h->value()) h->setValue(x);
    else if (x > h->value() + width) h->setValue(x - width);  // at the end, the caret is in the right margin
}

void FrameLogText::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics fm(font());
    const int lh = lineHeight();
    const int x0 = kMargin - horizontalScrollBar()->value();
    const bool selected = hasSelection();
    const auto [from, to] = selection_.ordered();
    const QColor text = palette().color(QPalette::Text);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    const QRect area = event->rect();
    int y = kMargin;
    // Only lines from the first in view until the viewport's bottom are laid out, whatever the
    // line count.
    for (qsizetype l = firstLineInView(); l < lineCount() && y < viewport()->height(); ++l, y += lh) {
        // Lines outside the rectangle to repaint are skipped, but y still advances.
        if (y + lh <= area.top() || y > area.bottom()) continue;
        const QString s = line(l);
        const int baseline = y + fm.ascent();
        if (!selected || l < from.line || l > to.line) {
            painter.setPen(text);
            painter.drawText(x0, baseline, s);
            continue;
        }
        const qsizetype a = l == from.line ? std::clamp<qsizetype>(from.column, 0, s.size()) : 0;
        // The end is clamped to at least the start, so the band never has negative width.
        const qsizetype b = l == to.line ? std::clamp<qsizetype>(to.column, a, s.size()) : s.size();
        const int xa = x0 + fm.horizontalAdvance(s.left(a));
        // A selected line end shows as a space.
        const int xb = x0 + fm.horizontalAdvance(s.left(b)) + (l != to.line ? fm.horizontalAdvance(QLatin1Char(' ')) : 0);
        const QRect band(xa, y, xb - xa, lh);
        painter.fillRect(band, palette().brush(QPalette::Highlight));
        painter.setPen(text);
        // The whole line is drawn in the normal colour, then again in the highlighted colour
        // clipped to the band, so a band boundary inside a character's drawing splits it cleanly.
        painter.drawText(x0, baseline, s);
        // save and restore keep the clip from reaching the lines below.
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        painter.setPen(highlightedText);
        painter.drawText(x0, baseline, s);
        painter.restore();
    }
    // The caret, while the text has the keys.
    const Position caret = selection_.clamped(selection_.cursor());
    const qsizetype row = caret.line - firstLineInView();
    // A caret scrolled out of view is not drawn.
    if (hasFocus() && lineCount() > 0 && row >= 0 && row < linesInView())
        painter.fillRect(x0 + xOf(caret), kMargin + static_cast<int>(row) * lh, 1, lh, text);
}

void FrameLogText::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints to show the caret, which is drawn only with focus.
    viewport()->update();
}

void FrameLogText::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Repaints to hide the caret.
    viewport()->update();
}

void FrameLogText::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes linesInView, and so the vertical range and page step.
    updateScrollBars();
}

void FrameLogText::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the line height and every width.
    if (event->type() == QEvent::FontChange) {
        updateScrollBars();
        viewport()->update();
    }
}

// Painting reads the scroll bars' values directly, so a full repaint replaces scrolling the
// viewport's pixels.
void FrameLogText::scrollContentsBy(int, int) { viewport()->update(); }

bool FrameLogText::event(QEvent* event) {
    // Copy, Select All and the caret keys are its own while it has focus,
    // whatever shortcut the window has.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a key press here instead of
        // firing the window's shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) || caretKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void FrameLogText::keyPressEvent(QKeyEvent* event) {
    // Copy and Select All are checked first, so their keys never reach caretKey.
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    const std::optional<CaretKey> key = caretKey(event->key(), event->modifiers());
    if (!key) return QAbstractScrollArea::keyPressEvent(event);
    event->accept();
    QScrollBar* v = verticalScrollBar();
    // The scrolls step the scroll bar by one line and leave the caret and selection as they are.
    if (key->move == CaretMove::ScrollUp || key->move == CaretMove::ScrollDown)
        return v->triggerAction(key->move == CaretMove::ScrollUp ? QAbstractSlider::SliderSingleStepSub
                                                                   : QAbstractSlider::SliderSingleStepAdd);
    // The key is still accepted on empty text, so it does not go on to the parent.
    if (lineCount() == 0) return;
    const TextSelection::Moved moved = selection_.move(key->move, key->extend, caretView());
    // The page turn is applied before ensureCaretVisible, so the caret keeps its row in the view
    // unless the turn was cut short at an end.
    if (moved.scrollLines != 0) v->setValue(v->value() + moved.scrollLines);
    if (moved.changed) viewport()->update();
    ensureCaretVisible();
    // Plain moves drop the selection, so only Shift moves update the primary selection.
    if (key->extend) selectionToPrimary();
}

void FrameLogText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    // Any click forgets the kept x, so the next Up or Down starts from the clicked place.
    selection_.forgetCaretX();
    // A press soon after a double click and near it selects the line.
    if (sinceDoubleClick_.isValid() && sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (point - doubleClickAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance() && lineCount() > 0) {
        // The timer is reset, so a fourth click starts a new selection.
        sinceDoubleClick_.invalidate();
        if (selection_.selectLine(positionAt(point).line)) viewport()->update();
        selecting_ = false;
        selectionToPrimary();
        return;
    }
    const Position at = positionAt(point);
    // Shift+click keeps the anchor and moves only the caret.
    if (event->modifiers() & Qt::ShiftModifier) setSelection(selection_.anchor(), at);
    else setSelection(at, at);
    selecting_ = true;
}

void FrameLogText::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag started by a left press in this widget extends the selection.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging beyond the view scrolls it.
    const QPoint p = event->position().toPoint();
    // Each move event beyond an edge scrolls by one step, so holding the mouse still beyond the
    // edge does not keep scrolling.
    if (p.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (p.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    setSelection(selection_.anchor(), positionAt(p));
}

void FrameLogText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) return QAbstractScrollArea::mouseReleaseEvent(event);
    selecting_ = false;
    // The primary selection is set once, at the end of the drag, not on every move.
    selectionToPrimary();
}

void FrameLogText::mouseDoubleClickEvent(QMouseEvent* event) {
    // The button test comes before anything else, so other buttons keep the base class behaviour.
    if (event->button() != Qt::LeftButton || lineCount() == 0) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // The word under the mouse: the character the point is on, not the
    // nearest boundary, decides.
    const QPoint point = event->position().toPoint();
    const qsizetype l = positionAt(point).line;
    // nearest is false here, unlike positionAt, so the character under the point decides the word.
    if (selection_.selectWord(l, columnAtX(line(l), point.x() - kMargin + horizontalScrollBar()->value(), false)))
        viewport()->update();
    selection_.forgetCaretX();
    // The timer and the point are checked by the next press to spot a triple click.
    sinceDoubleClick_.start();
    doubleClickAt_ = point;
    selecting_ = false;
    selectionToPrimary();
}

void FrameLogText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The menu is built anew for each opening, so enabled states match the moment.
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &FrameLogText::copy);
    // The shortcut is shown beside the action; the keys themselves are handled in keyPressEvent.
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, &FrameLogText::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

}  // namespace orvek::ui
