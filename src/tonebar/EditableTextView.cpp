#include "tonebar/EditableTextView.h"

#include "tonebar/KeyablePanel.h"
#include "tonebar/ToneBarStyle.h"

#include <QScrollBar>

EditableTextView::EditableTextView(std::function<void(const QString &)> onTextChange, QWidget *parent)
    : QPlainTextEdit(parent), m_onTextChange(std::move(onTextChange))
{
    setFont(tonebarstyle::font(12));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUndoRedoEnabled(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_replacing)
            return;
        m_isEditing = true;
        m_modelText = toPlainText();
        if (m_onTextChange)
            m_onTextChange(m_modelText);
    });
}

void EditableTextView::setText(const QString &text)
{
    m_modelText = text;
    if (toPlainText() == text || m_isEditing)
        return;
    replaceContent(text);
}

void EditableTextView::replaceContent(const QString &text)
{
    m_replacing = true;
    setPlainText(text);
    m_replacing = false;
}

void EditableTextView::mousePressEvent(QMouseEvent *event)
{
    if (auto *panel = qobject_cast<KeyablePanel *>(window()))
        panel->becomeKey();
    QPlainTextEdit::mousePressEvent(event);
}

void EditableTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_isEditing = false;
    if (toPlainText() != m_modelText)
        replaceContent(m_modelText);
}
