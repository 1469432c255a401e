/*
 * A line edit in which every change a user makes to the text reaches OnChar one character at a
 * time: typed keys, pastes from keys, the menu, the middle button or a drag, and also cuts and
 * deletes. Backspace and Delete arrive as the kBackspace and kDelete characters, and DefaultChar
 * applies a character in the usual way. GetState and RestoreState take and put back the text with
 * its caret or selection. Changes that cannot be split into characters, such as undo or deleting a
 * word, are swallowed, and the context menu is rebuilt without them.
 */
#include "FilteredEdit.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <utility>

CFilteredEdit::CFilteredEdit(QWidget *parent) : QLineEdit(parent) {}

CFilteredEdit::EditState CFilteredEdit::GetState() const
{
    EditState s;
    s.text = text();
    if (hasSelectedText()) {
        s.start = selectionStart();
        s.end = selectionEnd();
    } else {
        // With no selection, start and end both hold the caret position, so start == end means a
        // bare caret.
        s.start = s.end = cursorPosition();
    }
    return s;
}

void CFilteredEdit::RestoreState(const EditState &s)
{
    setText(s.text);
    if (s.start == s.end)
        setCursorPosition(s.start);
    else
        setSelection(s.start, s.end - s.start);
}

void CFilteredEdit::DefaultChar(QChar ch)
{
    if (ch == QChar(kBackspace))
        backspace();
    else if (ch == QChar(kDelete))
        del();
    else
        insert(QString(ch));
}

void CFilteredEdit::InsertFiltered(const QString &text)
{
    // Each character gets its own OnChar call, so a pasted text is judged one character at a time.
    for (QChar c : text)
        OnChar(c);
}

void CFilteredEdit::PasteFiltered()
{
    if (!isReadOnly())
        InsertFiltered(QGuiApplication::clipboard()->text());
}

void CFilteredEdit::CutFiltered()
{
    if (isReadOnly() || !hasSelectedText())
        return;
    QGuiApplication::clipboard()->setText(selectedText());
    // The selection goes to the clipboard first; then the deletion runs through OnChar like a
    // Delete key.
    OnChar(QChar(kDelete));
}

void CFilteredEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    // Keys that belong to the dialog or only move the caret keep their usual handling.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Read-only boxes keep QLineEdit's handling, so caret moves and copying still work but the
    // text cannot change.
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Ctrl+Backspace falls through to the word-deleting check below and is swallowed there.
    if (key == Qt::Key_Backspace && !(e->modifiers() & Qt::ControlModifier)) {
        OnChar(QChar(kBackspace));
        e->accept();
        return;
    }
    // The standard editing keys first: select all (what is typed next replaces it), copy, and
    // paste and cut through the filter.
    using Action = void (*)(CFilteredEdit &);
    const std::pair<QKeySequence::StandardKey, Action> editing[] = {
        {QKeySequence::SelectAll, [](CFilteredEdit &edit) { edit.selectAll(); }},
        {QKeySequence::Copy, [](CFilteredEdit &edit) { edit.copy(); }},
        {QKeySequence::Paste, [](CFilteredEdit &edit) { edit.PasteFiltered(); }},
        {QKeySequence::Cut, [](CFilteredEdit &edit) { edit.CutFiltered(); }},
    };
    // Checked before the control-letter rule, so the platform's select-all, copy, paste and cut
    // shortcuts keep their meaning instead of becoming control characters.
    for (const auto &[sequence, action] : editing) {
        if (e->matches(sequence)) {
            action(*this);
            e->accept();
            return;
        }
    }
    // Any other control with a letter arrives as a control character, which the boxes refuse.
    if ((e->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl+A gives 1, Ctrl+B gives 2, and so on up to Ctrl+Z, which gives 26.
        OnChar(QChar(key - Qt::Key_A + 1));
        e->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        OnChar(QChar(kDelete));
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo) ||
        e->matches(QKeySequence::DeleteEndOfWord) || e->matches(QKeySequence::DeleteStartOfWord) ||
        e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine) ||
        key == Qt::Key_Backspace) {
        e->accept();  // changes that cannot be checked character by character
        return;
    }
    // Plain typing: the key's text, which may hold more than one character, goes through the
    // filter.
    const QString t = e->text();
    if (!t.isEmpty()) {
        InsertFiltered(t);
        e->accept();
        return;
    }
    // Keys with no text, such as arrows and Home, move the caret as usual.
    QLineEdit::keyPressEvent(e);
}

void CFilteredEdit::inputMethodEvent(QInputMethodEvent *e)
{
    // Only the committed text is used; the text still being composed is ignored.
    if (!isReadOnly())
        InsertFiltered(e->commitString());
    e->accept();
}

void CFilteredEdit::dragEnterEvent(QDragEnterEvent *e)
{
    if (!isReadOnly() && e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void CFilteredEdit::dragMoveEvent(QDragMoveEvent *e)
{
    if (!isReadOnly() && e->mimeData()->hasText()) {
        // The caret follows the pointer, so it shows where the drop will land.
        setCursorPosition(cursorPositionAt(e->position().toPoint()));
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void CFilteredEdit::dropEvent(QDropEvent *e)
{
    if (isReadOnly() || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    // Deselecting first keeps the drop from replacing a selection.
    deselect();
    setCursorPosition(cursorPositionAt(e->position().toPoint()));
    InsertFiltered(e->mimeData()->text());
    // Always a copy: a move would delete the dragged text behind the filter's back.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    setFocus();
}

void CFilteredEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // Our own menu: every entry that changes the text goes through the filter, and there is no
    // undo that could bring back a refused text.
    QMenu menu(this);
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    auto add = [&menu](const char *text, const char *name, bool enabled) {
        // The "QLineEdit" context reuses Qt's own translations of these labels.
        QAction *a = menu.addAction(QCoreApplication::translate("QLineEdit", text));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        return a;
    };
    connect(add("Cu&t", "edit-cut", editable && selected), &QAction::triggered, this, &CFilteredEdit::CutFiltered);
    connect(add("&Copy", "edit-copy", selected), &QAction::triggered, this, &QLineEdit::copy);
    connect(add("&Paste", "edit-paste", editable && !QGuiApplication::clipboard()->text().isEmpty()),
            &QAction::triggered, this, &CFilteredEdit::PasteFiltered);
    connect(add("Delete", "edit-delete", editable && selected), &QAction::triggered, this,
            [this] { OnChar(QChar(kDelete)); });
    menu.addSeparator();
    connect(add("Select All", "select-all", !text().isEmpty()), &QAction::triggered, this, &QLineEdit::selectAll);
    // exec blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(e->globalPos());
}

void CFilteredEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The middle button pastes the selection clipboard on X11.
    if (e->button() == Qt::MiddleButton) {
        QClipboard *cb = QGuiApplication::clipboard();
        if (cb->supportsSelection() && !isReadOnly()) {
            deselect();
            setCursorPosition(cursorPositionAt(e->position().toPoint()));
            InsertFiltered(cb->text(QClipboard::Selection));
        }
        // The event is accepted even without selection support, so QLineEdit never pastes on its
        // own.
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}
