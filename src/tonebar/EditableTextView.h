#pragma once

#include <QPlainTextEdit>

#include <functional>

// A multi-line plain-text editor bound two-way to a string: every change the user makes is handed to
// `onTextChange` at once; text from the model (setText) replaces the content unless the user is editing,
// in which case it waits until editing ends. Return inserts a line break; pasted rich text arrives as plain
// text. A click on it lets its (non-activating) window take the keyboard.
class EditableTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit EditableTextView(std::function<void(const QString &)> onTextChange, QWidget *parent = nullptr);

    // The model's current text.
    void setText(const QString &text);
    // From the user's first change until the editor loses the keyboard.
    bool isEditing() const { return m_isEditing; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void replaceContent(const QString &text);

    std::function<void(const QString &)> m_onTextChange;
    QString m_modelText;
    bool m_isEditing = false;
    bool m_replacing = false;
};
