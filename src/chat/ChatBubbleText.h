#pragma once

#include <QColor>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>

// The bubble of one message: plain text on a rounded background, wrapped at word boundaries or, for words
// longer than the line, anywhere; selectable with the mouse and copied with the usual keys or the
// context menu. Its height follows its width.
class ChatBubbleText : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 10;
    static constexpr qreal kCornerRadius = 18;

    ChatBubbleText(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

    // The selection as character offsets into text(); equal when nothing is selected.
    int selectionStart() const { return std::min(m_anchor, m_cursor); }
    int selectionEnd() const { return std::max(m_anchor, m_cursor); }
    QString selectedText() const;
    void selectAll();
    void copySelection() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text laid out for painting at a text width (kept until the width changes).
    const QTextLayout &layoutFor(int textWidth) const;
    int textWidthFor(int widgetWidth) const { return std::max(1, widgetWidth - 2 * kPaddingX); }
    void ensureNaturalSize() const;
    int offsetAt(const QPoint &pos) const;
    void setSelection(int anchor, int cursor);
    void invalidateLayout();

    QString m_text;
    QString m_layoutText;  // m_text with its line breaks as the layout's line separators, same length
    QColor m_background;
    QColor m_foreground;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_selecting = false;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutHeight = 0;
    // Text heights of recent widths other than the painted one: (text width, height).
    mutable std::array<std::pair<int, int>, 4> m_measured{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable int m_nextMeasured = 0;
    mutable int m_naturalWidth = -1;  // text width needed to show every paragraph on one line
    mutable int m_naturalHeight = 0;
};
