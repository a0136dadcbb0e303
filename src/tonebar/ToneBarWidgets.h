#pragma once

#include <QColor>
#include <QLabel>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class ToneBarManager;

class EditableTextView;

// A plain widget that draws a rounded rectangle behind its children.
class RoundedBox : public QWidget
{
    Q_OBJECT
public:
    RoundedBox(const QColor &fill, int radius, const QColor &stroke = QColor(), QWidget *parent = nullptr);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    int m_radius;
    QColor m_stroke;
};

// Read-only text that wraps anywhere it must and asks for the height of all its lines. Given less, it shows
// the whole lines that fit (never a line cut in half) and scrolls.
class WrappingTextView : public QTextEdit
{
    Q_OBJECT
public:
    WrappingTextView(int pixelSize, bool selectable, QWidget *parent = nullptr);
    void setDisplayText(const QString &text);
    QString displayText() const { return toPlainText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentHeight() const;
    void fitWholeLines();
    mutable int m_hintHeight = -1;
};

// The caption "Source Text (click to edit)" over the 60-pixel source editor, outlined in blue.
class SourceTextBlock : public QWidget
{
    Q_OBJECT
public:
    SourceTextBlock(std::function<void(const QString &)> onTextChange, QWidget *parent = nullptr);
    EditableTextView *editor() const { return m_editor; }

private:
    EditableTextView *m_editor;
};

namespace tonebarwidgets {
// A label showing `text` verbatim (never as rich text).
QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color, QWidget *parent);

// The layout both expanded panels start with: the manager's editable source text on top, edits written back.
QVBoxLayout *expandedPanelLayout(ToneBarManager &manager, QWidget *panel, SourceTextBlock **source);
}  // namespace tonebarwidgets
