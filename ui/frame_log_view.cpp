#include "ui/frame_log_view.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace orvek::ui {

FrameLogView::FrameLogView(QPlainTextEdit* edit, int scrollBack)
    : QObject(edit), edit_(edit), scrollBack_(std::max(1, scrollBack)) {
    // The log is only ever appended to: an undo history would keep every
    // line ever shown.
    edit_->setUndoRedoEnabled(false);
    edit_->installEventFilter(this);
}

bool FrameLogView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::ShortcutOverride) {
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

void FrameLogView::appendLines(const QString& text, qsizetype lineCount, std::uint64_t earlierDropped) {
    if (lineCount <= 0 && earlierDropped == 0) return;
    dropped_ += earlierDropped;
    if (lineCount > 0) {
        edit_->appendPlainText(text);
        shown_ += lineCount;
    }
    trim();
    showNewest();
}

void FrameLogView::trim() {
    QTextDocument* doc = edit_->document();
    const int first = hasNote_ ? 1 : 0;  // the first block of a frame log line
    const qsizetype excess = shown_ - scrollBack_;
    if (excess > 0) {
        QTextCursor cut(doc->findBlockByNumber(first));
        cut.setPosition(doc->findBlockByNumber(first + static_cast<int>(excess)).position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        shown_ -= excess;
        dropped_ += static_cast<std::uint64_t>(excess);
    }
    if (dropped_ == 0) return;
    const QString note = droppedNote(dropped_, scrollBack_);
    QTextCursor cursor(doc->firstBlock());
    if (hasNote_) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(note);
    } else {
        cursor.insertText(note);
        if (shown_ > 0) cursor.insertBlock();
        hasNote_ = true;
    }
}

void FrameLogView::showNewest() {
    // The beginning of the newest line in view.
    QTextCursor cursor = edit_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    edit_->setTextCursor(cursor);
    edit_->horizontalScrollBar()->setValue(0);
}

}  // namespace orvek::ui
