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

namespace {

// Characters that a double click and Ctrl+Left/Right take together.
enum class CharClass { Blank, Word, Other };

CharClass classOf(QChar c) {
    if (c.isSpace()) return CharClass::Blank;
    if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_')) return CharClass::Word;
    return CharClass::Other;
}

// The keys that move the caret, alone or with Shift and/or Ctrl.
bool movesCaret(const QKeyEvent* event) {
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier)) return false;
    // Ctrl+PageUp and Ctrl+PageDown change the window's tab, from here too.
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown))
        return false;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: return true;
        default: return false;
    }
}

}  // namespace

FrameLogText::FrameLogText(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

QString FrameLogText::line(qsizetype i) const {
    if (i < 0 || i >= lineCount()) return {};
    const std::string s = textOf(lines_[static_cast<std::size_t>(i)]);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString FrameLogText::toPlainText() const {
    std::string all;
    std::size_t size = 0;
    for (const FrameLogLine& l : lines_) size += l.size() + 1;
    all.reserve(size);
    bool first = true;
    for (const FrameLogLine& l : lines_) {
        if (!first) all += '\n';
        all += textOf(l);
        first = false;
    }
    return QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size()));
}

void latin1ToUtf8(std::string& line) {
    if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
    std::string utf8;
    utf8.reserve(line.size() * 2);
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    line = std::move(utf8);
}

std::string FrameLogText::textOf(const FrameLogLine& line) {
    if (!line.isFrame()) return line.text();
    std::string text = line.text();
    latin1ToUtf8(text);  // a receive time taken from a text frame may hold any byte
    return text;
}

void FrameLogText::noteWidth(const FrameLogLine& line) {
    // Only a new widest line is written out.
    if (line.size() <= widestSize_) return;
    widestSize_ = line.size();
    widest_ = textOf(line);
}

void FrameLogText::appendLines(std::vector<FrameLogLine>&& lines) {
    for (FrameLogLine& l : lines) {
        noteWidth(l);
        lines_.push_back(std::move(l));
    }
    lines.clear();
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::appendLines(std::vector<std::string>&& lines) { appendLines(frameLogLines(std::move(lines))); }

void FrameLogText::insertLine(qsizetype at, std::string line) {
    at = std::clamp<qsizetype>(at, 0, lineCount());
    FrameLogLine added(std::move(line));
    noteWidth(added);
    const bool hadLines = !lines_.empty();
    lines_.insert(lines_.begin() + at, std::move(added));
    if (hadLines)
        for (Position* p : {&anchor_, &cursor_})
            if (p->line >= at) ++p->line;
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::replaceLine(qsizetype at, std::string line) {
    if (at < 0 || at >= lineCount()) return;
    FrameLogLine replacement(std::move(line));
    noteWidth(replacement);
    lines_[static_cast<std::size_t>(at)] = std::move(replacement);
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::removeLines(qsizetype first, qsizetype count) {
    first = std::clamp<qsizetype>(first, 0, lineCount());
    count = std::clamp<qsizetype>(count, 0, lineCount() - first);
    if (count == 0) return;
    lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
    // A selection that lost text is let go; one below the removed lines moves
    // up with them. A caret on a removed line goes to the line now in its place.
    const auto moved = [&](Position p) {
        if (p.line >= first + count) return Position{p.line - count, p.column};
        if (p.line >= first) return clamped({first, 0});
        return p;
    };
    const auto [from, to] = orderedSelection();
    const Position caret = moved(cursor_);
    if (hasSelection() && to.line >= first && from.line < first + count) setSelection(caret, caret);
    else setSelection(moved(anchor_), caret);
    updateScrollBars();
    viewport()->update();
}

void FrameLogText::clear() {
    lines_.clear();
    widest_.clear();
    widestSize_ = 0;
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
    return {l, columnAtX(line(l), point.x() - kMargin + horizontalScrollBar()->value(), true)};
}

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
    return nearest ? lo : std::min(lo, std::max<qsizetype>(0, s.size() - 1));
}

int FrameLogText::xOf(Position p) const {
    const QString s = line(p.line);
    return QFontMetrics(font()).horizontalAdvance(s.left(std::clamp<qsizetype>(p.column, 0, s.size())));
}

FrameLogText::Position FrameLogText::clamped(Position p) const {
    if (lineCount() == 0) return {};
    const qsizetype l = std::clamp<qsizetype>(p.line, 0, lineCount() - 1);
    return {l, std::clamp<qsizetype>(p.column, 0, line(l).size())};
}

std::pair<qsizetype, qsizetype> FrameLogText::wordAt(qsizetype l, qsizetype column) const {
    const QString s = line(l);
    if (s.isEmpty()) return {0, 0};
    column = std::clamp<qsizetype>(column, 0, s.size() - 1);
    const CharClass cls = classOf(s.at(column));
    if (cls == CharClass::Other) return {column, column + 1};
    qsizetype a = column;
    qsizetype b = column + 1;
    while (a > 0 && classOf(s.at(a - 1)) == cls) --a;
    while (b < s.size() && classOf(s.at(b)) == cls) ++b;
    return {a, b};
}

// Ctrl+Right: to the start of the next word (past the blanks after this
// one), from a line's end to the next line.
FrameLogText::Position FrameLogText::wordRight(Position p) const {
    const QString s = line(p.line);
    if (p.column >= s.size()) return p.line + 1 < lineCount() ? Position{p.line + 1, 0} : p;
    qsizetype c = p.column;
    if (classOf(s.at(c)) != CharClass::Blank) c = wordAt(p.line, c).second;
    while (c < s.size() && classOf(s.at(c)) == CharClass::Blank) ++c;
    return {p.line, c};
}

// Ctrl+Left: to the start of this or the previous word, from a line's start
// to the end of the line before.
FrameLogText::Position FrameLogText::wordLeft(Position p) const {
    if (p.column == 0) return p.line > 0 ? Position{p.line - 1, line(p.line - 1).size()} : p;
    const QString s = line(p.line);
    qsizetype c = p.column - 1;
    while (c > 0 && classOf(s.at(c)) == CharClass::Blank) --c;
    if (classOf(s.at(c)) == CharClass::Blank) return {p.line, 0};
    return {p.line, wordAt(p.line, c).first};
}

FrameLogText::Position FrameLogText::caretInView() const {
    const Position p = clamped(cursor_);
    const qsizetype first = firstLineInView();
    const qsizetype last = std::min<qsizetype>(first + linesInView(), lineCount()) - 1;
    if (p.line >= first && p.line <= last) return p;
    return clamped({p.line < first ? first : last, p.column});
}

void FrameLogText::moveCaret(Position to, bool extend) {
    to = clamped(to);
    setSelection(extend ? anchor_ : to, to);
    ensureCaretVisible();
    if (extend) selectionToPrimary();
}

void FrameLogText::ensureCaretVisible() {
    const Position p = clamped(cursor_);
    QScrollBar* v = verticalScrollBar();
    const int shown = linesInView();
    if (p.line < v->value()) v->setValue(static_cast<int>(p.line));
    else if (p.line >= v->value() + shown) v->setValue(static_cast<int>(p.line) - shown + 1);
    QScrollBar* h = horizontalScrollBar();
    const int x = xOf(p);
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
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
    // The caret, while the text has the keys.
    const Position caret = clamped(cursor_);
    const qsizetype row = caret.line - firstLineInView();
    if (hasFocus() && lineCount() > 0 && row >= 0 && row < linesInView())
        painter.fillRect(x0 + xOf(caret), kMargin + static_cast<int>(row) * lh, 1, lh, text);
}

void FrameLogText::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void FrameLogText::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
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
    // Copy, Select All and the caret keys are its own while it has focus,
    // whatever shortcut the window has.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) || movesCaret(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void FrameLogText::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    if (!movesCaret(event)) return QAbstractScrollArea::keyPressEvent(event);
    event->accept();
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    QScrollBar* v = verticalScrollBar();
    // Ctrl+Up and Ctrl+Down scroll the view and leave the caret where it is.
    if (control && !extend && (key == Qt::Key_Up || key == Qt::Key_Down))
        return v->triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    if (lineCount() == 0) return;
    const Position from = caretInView();
    const qsizetype last = lineCount() - 1;
    const qsizetype length = line(from.line).size();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!vertical) caretX_ = -1;
    else if (caretX_ < 0) caretX_ = xOf(from);
    // The column of another line at the x the caret keeps.
    const auto onLine = [&](qsizetype l) { return Position{l, columnAtX(line(l), caretX_, true)}; };
    Position to = from;
    switch (key) {
        // Without Shift, Left and Right first let a selection go at its edge.
        case Qt::Key_Left:
            if (hasSelection() && !extend && !control) to = orderedSelection().first;
            else if (control) to = wordLeft(from);
            else if (from.column > 0) to.column = from.column - 1;
            else if (from.line > 0) to = {from.line - 1, line(from.line - 1).size()};
            break;
        case Qt::Key_Right:
            if (hasSelection() && !extend && !control) to = orderedSelection().second;
            else if (control) to = wordRight(from);
            else if (from.column < length) to.column = from.column + 1;
            else if (from.line < last) to = {from.line + 1, 0};
            break;
        // Up on the first line goes to its start, Down on the last to its end.
        case Qt::Key_Up: to = from.line > 0 ? onLine(from.line - 1) : Position{0, 0}; break;
        case Qt::Key_Down: to = from.line < last ? onLine(from.line + 1) : Position{last, length}; break;
        // A page turns the view and the caret with it.
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int page = key == Qt::Key_PageUp ? -linesInView() : linesInView();
            v->setValue(v->value() + page);
            to = onLine(std::clamp<qsizetype>(from.line + page, 0, last));
            break;
        }
        // Home and End go to the start and end of the line, with Ctrl of the text.
        case Qt::Key_Home: to = control ? Position{0, 0} : Position{from.line, 0}; break;
        case Qt::Key_End: to = control ? Position{last, line(last).size()} : Position{from.line, length}; break;
        default: break;
    }
    moveCaret(to, extend);
}

void FrameLogText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    caretX_ = -1;
    // A press soon after a double click and near it selects the line.
    if (sinceDoubleClick_.isValid() && sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (point - doubleClickAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance() && lineCount() > 0) {
        sinceDoubleClick_.invalidate();
        const qsizetype l = positionAt(point).line;
        setSelection({l, 0}, {l, line(l).size()});
        selecting_ = false;
        selectionToPrimary();
        return;
    }
    const Position at = positionAt(point);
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
    // The word under the mouse: the character the point is on, not the
    // nearest boundary, decides.
    const QPoint point = event->position().toPoint();
    const qsizetype l = positionAt(point).line;
    const auto [a, b] = wordAt(l, columnAtX(line(l), point.x() - kMargin + horizontalScrollBar()->value(), false));
    setSelection({l, a}, {l, b});
    caretX_ = -1;
    sinceDoubleClick_.start();
    doubleClickAt_ = point;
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
