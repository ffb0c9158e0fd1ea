/*
 * Holds the caret and selection rules that FrameLogText drives, reading its text only through the
 * TextLines interface. A key is first turned by caretKey into a CaretKey. TextSelection::move then
 * applies that move from the caret, brought into the view through CaretView, and reports any page
 * scroll back to the widget. Word and line picking serve double clicks, triple clicks and
 * Ctrl+Left/Right alike. lineInserted and linesRemoved must be called after each change to the
 * lines, so that anchor_ and cursor_ go on naming the same text.
 */
#include "ui/frame_log_selection.h"

#include <algorithm>
#include <array>

namespace orvek::ui {

namespace {

// Characters that a double click and Ctrl+Left/Right take together.
enum class CharClass { Blank, Word, Other };

// Marks count as word characters, so a combining accent stays in the word of the letter it
// follows.
CharClass classOf(QChar c) {
    if (c.isSpace()) return CharClass::Blank;
    if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_')) return CharClass::Word;
    return CharClass::Other;
}

// The keys that move the caret: alone or with Shift, and with Ctrl. Shift
// extends the selection; with Shift, Ctrl+Up and Ctrl+Down move the caret a
// line instead of scrolling.
struct KeyRow {
    int key;
    CaretMove alone;
    std::optional<CaretMove> withControl;
};

// find_if takes the first row whose key matches, so each key may appear only once here.
constexpr std::array kKeyRows{
    KeyRow{Qt::Key_Left, CaretMove::CharLeft, CaretMove::WordLeft},
    KeyRow{Qt::Key_Right, CaretMove::CharRight, CaretMove::WordRight},
    KeyRow{Qt::Key_Up, CaretMove::LineUp, CaretMove::ScrollUp},
    KeyRow{Qt::Key_Down, CaretMove::LineDown, CaretMove::ScrollDown},
    // Ctrl+PageUp and Ctrl+PageDown change the window's tab, from here too.
    KeyRow{Qt::Key_PageUp, CaretMove::PageUp, std::nullopt},
    KeyRow{Qt::Key_PageDown, CaretMove::PageDown, std::nullopt},
    KeyRow{Qt::Key_Home, CaretMove::LineStart, CaretMove::TextStart},
    KeyRow{Qt::Key_End, CaretMove::LineEnd, CaretMove::TextEnd},
};

}  // namespace

// Example: Shift+Ctrl+Up finds the Up row, whose control move is ScrollUp, and with extend gives
// {LineUp, true}. Ctrl+PageDown finds no control move, so it gives none and the key goes on to the
// window.
std::optional<CaretKey> caretKey(int key, Qt::KeyboardModifiers modifiers) {
    // Any modifier other than these, such as Alt, leaves the key to others; Keypad is let through
    // so the keypad's arrows move the caret too.
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier)) return std::nullopt;
    const bool control = modifiers & Qt::ControlModifier;
    const bool extend = modifiers & Qt::ShiftModifier;
    const auto row = std::find_if(kKeyRows.begin(), kKeyRows.end(), [&](const KeyRow& r) { return r.key == key; });
    if (row == kKeyRows.end()) return std::nullopt;
    if (!control) return CaretKey{row->alone, extend};
    if (!row->withControl) return std::nullopt;
    if (extend && (*row->withControl == CaretMove::ScrollUp || *row->withControl == CaretMove::ScrollDown))
        return CaretKey{row->alone, true};
    return CaretKey{*row->withControl, extend};
}

// Example: anchor {3,5} and cursor {1,2} give ({1,2}, {3,5}); equal lines are ordered by column.
std::pair<TextPosition, TextPosition> TextSelection::ordered() const {
    const bool inOrder = anchor_.line < cursor_.line || (anchor_.line == cursor_.line && anchor_.column <= cursor_.column);
    return inOrder ? std::pair{anchor_, cursor_} : std::pair{cursor_, anchor_};
}

// Callers repaint only on true, so setting the same places again costs no paint.
bool TextSelection::set(TextPosition anchor, TextPosition cursor) {
    if (anchor == anchor_ && cursor == cursor_) return false;
    anchor_ = anchor;
    cursor_ = cursor;
    return true;
}

QString TextSelection::selectedText() const {
    if (!hasSelection()) return {};
    const auto [from, to] = ordered();
    QString text;
    // Lines past the last one end the loop, so a selection that names removed lines copies only
    // what exists.
    for (qsizetype l = std::max<qsizetype>(0, from.line); l <= to.line && l < lines_.lineCount(); ++l) {
        const QString s = lines_.line(l);
        const qsizetype a = l == from.line ? std::clamp<qsizetype>(from.column, 0, s.size()) : 0;
        // The end is clamped to at least the start, so b - a is never negative; e.g. from {0,2} to
        // {1,3} over "abcd" and "efgh" gives "cd\nefg".
        const qsizetype b = l == to.line ? std::clamp<qsizetype>(to.column, a, s.size()) : s.size();
        text += s.mid(a, b - a);
        if (l != to.line) text += QLatin1Char('\n');
    }
    return text;
}

// Example: three lines with a last line of 7 characters select from {0,0} to {2,7}.
bool TextSelection::selectAll() {
    const qsizetype count = lines_.lineCount();
    if (count == 0) return false;
    return set({0, 0}, {count - 1, lines_.line(count - 1).size()});
}

bool TextSelection::selectLine(qsizetype line) { return set({line, 0}, {line, lines_.line(line).size()}); }

bool TextSelection::selectWord(qsizetype line, qsizetype column) {
    const auto [a, b] = wordAt(line, column);
    return set({line, a}, {line, b});
}

// With no lines this gives {0,0}.
TextPosition TextSelection::clamped(TextPosition p) const {
    if (lines_.lineCount() == 0) return {};
    const qsizetype l = std::clamp<qsizetype>(p.line, 0, lines_.lineCount() - 1);
    return {l, std::clamp<qsizetype>(p.column, 0, lines_.line(l).size())};
}

std::pair<qsizetype, qsizetype> TextSelection::wordAt(qsizetype line, qsizetype column) const {
    const QString s = lines_.line(line);
    if (s.isEmpty()) return {0, 0};
    // A column at or past the line's end takes its last character, so a double click after the
    // text picks the last word.
    column = std::clamp<qsizetype>(column, 0, s.size() - 1);
    const CharClass cls = classOf(s.at(column));
    // Example on "ab  c": column 1 gives {0,2}, column 2 gives the blanks {2,4}, and a '.' gives
    // just itself.
    if (cls == CharClass::Other) return {column, column + 1};
    qsizetype a = column;
    qsizetype b = column + 1;
    while (a > 0 && classOf(s.at(a - 1)) == cls) --a;
    while (b < s.size() && classOf(s.at(b)) == cls) ++b;
    return {a, b};
}

// Example on "foo  bar" at column 1: the word ends at 3, the blanks are skipped, and the caret
// lands on 5.
TextPosition TextSelection::wordRight(TextPosition p) const {
    const QString s = lines_.line(p.line);
    // At the end of the last line the caret stays where it is.
    if (p.column >= s.size()) return p.line + 1 < lines_.lineCount() ? TextPosition{p.line + 1, 0} : p;
    qsizetype c = p.column;
    if (classOf(s.at(c)) != CharClass::Blank) c = wordAt(p.line, c).second;
    while (c < s.size() && classOf(s.at(c)) == CharClass::Blank) ++c;
    return {p.line, c};
}

// Example on "foo  bar": from column 5 the blank at 4 is passed and the word at 3 starts at 0;
// from column 7 the result is 5.
TextPosition TextSelection::wordLeft(TextPosition p) const {
    if (p.column == 0) return p.line > 0 ? TextPosition{p.line - 1, lines_.line(p.line - 1).size()} : p;
    const QString s = lines_.line(p.line);
    qsizetype c = p.column - 1;
    while (c > 0 && classOf(s.at(c)) == CharClass::Blank) --c;
    // Only blanks before the caret send it to the line's start.
    if (classOf(s.at(c)) == CharClass::Blank) return {p.line, 0};
    return {p.line, wordAt(p.line, c).first};
}

TextPosition TextSelection::caretInView(const CaretView& view) const {
    const TextPosition p = clamped(cursor_);
    const qsizetype first = view.firstLine;
    // When the text ends inside the view, the last line of the text is the last line of the view.
    const qsizetype last = std::min<qsizetype>(first + view.lines, lines_.lineCount()) - 1;
    if (p.line >= first && p.line <= last) return p;
    return clamped({p.line < first ? first : last, p.column});
}

// The scrolls return nothing here because the widget scrolls for them without asking the
// selection.
TextSelection::Moved TextSelection::move(CaretMove move, bool extend, const CaretView& view) {
    if (lines_.lineCount() == 0 || move == CaretMove::ScrollUp || move == CaretMove::ScrollDown) return {};
    const TextPosition from = caretInView(view);
    const qsizetype last = lines_.lineCount() - 1;
    const qsizetype length = lines_.line(from.line).size();
    const bool vertical =
        move == CaretMove::LineUp || move == CaretMove::LineDown || move == CaretMove::PageUp || move == CaretMove::PageDown;
    // onLine reads caretX_ only in the vertical cases, which set it just before, so the x of the
    // first Up or Down holds over a run of them.
    if (!vertical) caretX_.reset();
    else if (!caretX_) caretX_ = view.xOf(from);
    // The column of another line at the x the caret keeps.
    const auto onLine = [&](qsizetype l) { return TextPosition{l, view.columnAt(l, *caretX_)}; };
    Moved moved;
    TextPosition to = from;
    switch (move) {
        // Without Shift, Left and Right first let a selection go at its edge.
        case CaretMove::CharLeft:
            // Example: with {2,4} to {2,9} selected and no Shift, Left puts the caret on {2,4} and
            // drops the selection.
            if (hasSelection() && !extend) to = ordered().first;
            else if (from.column > 0) to.column = from.column - 1;
            else if (from.line > 0) to = {from.line - 1, lines_.line(from.line - 1).size()};
            break;
        case CaretMove::CharRight:
            if (hasSelection() && !extend) to = ordered().second;
            else if (from.column < length) to.column = from.column + 1;
            else if (from.line < last) to = {from.line + 1, 0};
            break;
        case CaretMove::WordLeft: to = wordLeft(from); break;
        case CaretMove::WordRight: to = wordRight(from); break;
        // Up on the first line goes to its start, Down on the last to its end.
        case CaretMove::LineUp: to = from.line > 0 ? onLine(from.line - 1) : TextPosition{0, 0}; break;
        case CaretMove::LineDown: to = from.line < last ? onLine(from.line + 1) : TextPosition{last, length}; break;
        // A page turns the view and the caret with it.
        case CaretMove::PageUp:
        case CaretMove::PageDown:
            moved.scrollLines = move == CaretMove::PageUp ? -view.lines : view.lines;
            to = onLine(std::clamp<qsizetype>(from.line + moved.scrollLines, 0, last));
            break;
        case CaretMove::LineStart: to = {from.line, 0}; break;
        case CaretMove::LineEnd: to = {from.line, length}; break;
        case CaretMove::TextStart: to = {0, 0}; break;
        case CaretMove::TextEnd: to = {last, lines_.line(last).size()}; break;
        case CaretMove::ScrollUp:
        case CaretMove::ScrollDown: break;  // not a caret move (see above)
    }
    // columnAt belongs to the view, so the result is clamped again to a real place.
    to = clamped(to);
    // Without Shift the anchor joins the caret, which drops any selection.
    moved.changed = set(extend ? anchor_ : to, to);
    return moved;
}

// Into empty text nothing moves: the places were already {0,0}, now the start of the one line.
void TextSelection::lineInserted(qsizetype at, bool hadLines) {
    if (!hadLines) return;
    for (TextPosition* p : {&anchor_, &cursor_})
        if (p->line >= at) ++p->line;
}

void TextSelection::linesRemoved(qsizetype first, qsizetype count) {
    const auto moved = [&](TextPosition p) {
        if (p.line >= first + count) return TextPosition{p.line - count, p.column};
        if (p.line >= first) return clamped({first, 0});
        return p;
    };
    const auto [from, to] = ordered();
    const TextPosition caret = moved(cursor_);
    // A selection that reaches into the removed lines collapses to the moved caret; one that lies
    // wholly above or below them keeps both ends.
    if (hasSelection() && to.line >= first && from.line < first + count) set(caret, caret);
    else set(moved(anchor_), caret);
}

}  // namespace orvek::ui
