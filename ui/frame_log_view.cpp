/*
 * Keeps a frame log text widget to a bounded scroll-back. Each block is cut to the scroll-back
 * before it is appended, then trim() removes the oldest shown lines and keeps a note on the first
 * row counting every line let go. shown_ counts the log lines in the widget without the note,
 * dropped_ only grows, and hasNote_ tells whether row 0 is the note, so removal starts at row 1
 * once it is. The string, QString and reader overloads all end in the FrameLogLine overload.
 */
#include "ui/frame_log_view.h"

#include <QKeyEvent>
#include <algorithm>

#include "ui/frame_log_text.h"

namespace orvek::ui {


// The view is a child of the text and is deleted with it; a scroll-back below 1 becomes 1.
FrameLogView::FrameLogView(FrameLogText* text, int scrollBack)
    : QObject(text), text_(text), scrollBack_(std::max(1, scrollBack)) {
    text_->installEventFilter(this);
}

bool FrameLogView::eventFilter(QObject* watched, QEvent* event) {
    // Accepting ShortcutOverride makes Qt deliver the key to the text as a key press instead of
    // firing a shortcut; with any modifier held, shortcuts still get it.
    if (watched == text_ && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                if (key->modifiers() == Qt::NoModifier) event->accept();
                break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Shrinking trims at once and rewrites the note; growing brings no dropped line back.
void FrameLogView::setScrollBack(int lines) {
    scrollBack_ = std::max(1, lines);
    trim();
    emit scrollBackChanged(scrollBack_);
}

QString FrameLogView::droppedNote(std::uint64_t dropped, int scrollBack) {
    return QStringLiteral("(%1 earlier %2 dropped: the window keeps the last %3)")
        .arg(dropped)
        .arg(dropped == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(scrollBack);
}

void FrameLogView::appendLines(std::vector<std::string>&& lines, std::uint64_t earlierDropped) {
    appendLines(frameLogLines(std::move(lines)), earlierDropped);
}

void FrameLogView::appendLines(std::vector<FrameLogLine>&& lines, std::uint64_t earlierDropped) {
    if (lines.empty() && earlierDropped == 0) return;
    dropped_ += earlierDropped;
    // Lines that would be dropped at once are never added.
    const auto count = static_cast<qsizetype>(lines.size());
    // E.g. scroll-back 5000 and a block of 5200: the first 200 are erased and counted, 5000 are
    // appended, and trim() then removes every line shown before.
    if (count > scrollBack_) {
        const qsizetype over = count - scrollBack_;
        lines.erase(lines.begin(), lines.begin() + over);
        dropped_ += static_cast<std::uint64_t>(over);
    }
    shown_ += static_cast<qsizetype>(lines.size());
    text_->appendLines(std::move(lines));
    trim();
    text_->showLastLine();
}

void FrameLogView::appendLines(const QString& text, qsizetype lineCount, std::uint64_t earlierDropped) {
    std::vector<std::string> lines;
    // lineCount only gates and reserves: 0 yields no lines whatever the text, and otherwise the
    // split decides how many lines there are.
    if (lineCount > 0) {
        lines.reserve(static_cast<std::size_t>(lineCount));
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) lines.push_back(line.toUtf8().toStdString());
    }
    appendLines(std::move(lines), earlierDropped);
}

void FrameLogView::appendReaderLines(std::vector<FrameLogLine>&& lines, std::uint64_t earlierDropped) {
    // Frames stay frames: Text5 writes the lines it shows, in UTF-8.
    for (FrameLogLine& line : lines) {
        if (line.isFrame()) continue;
        std::string text = line.takeText();
        latin1ToUtf8(text);
        line = FrameLogLine(std::move(text));
    }
    appendLines(std::move(lines), earlierDropped);
}

void FrameLogView::trim() {
    const qsizetype first = hasNote_ ? 1 : 0;  // the first frame log line
    // E.g. 5003 shown with a scroll-back of 5000: three lines go, from row 1 on when the note is
    // there.
    const qsizetype excess = shown_ - scrollBack_;
    if (excess > 0) {
        text_->removeLines(first, excess);
        shown_ -= excess;
        dropped_ += static_cast<std::uint64_t>(excess);
    }
    // No note appears until something was dropped; after that each trim rewrites it with the
    // totals.
    if (dropped_ == 0) return;
    std::string note = droppedNote(dropped_, scrollBack_).toStdString();
    if (hasNote_) {
        text_->replaceLine(0, std::move(note));
    } else {
        text_->insertLine(0, std::move(note));
        hasNote_ = true;
    }
}

}  // namespace orvek::ui
