#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>

// The bubble of one message: plain text on a rounded background, wrapped at word boundaries or, for words
// longer than the line, anywhere; selectable with the mouse and copied with the usual keys or the
// context menu. Its height follows its width.
//
// Its cost is bounded whatever the text: only the first kMaxShownCharacters are laid out and drawn (the
// rest is kept: Select All and Copy take the whole text), long unbroken runs get break opportunities so
// that wrapping them stays linear, and a long text is measured for a new width a moment later, one bubble
// at a time, answering with an estimate meanwhile, so no layout pass lays out many long texts at once.
class ChatBubbleText : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 10;
    static constexpr qreal kCornerRadius = 18;
    static constexpr qsizetype kMaxShownCharacters = 20'000;
    // Texts up to this long are measured at once for any width.
    static constexpr qsizetype kMeasureAtOnceCharacters = 1'000;

    ChatBubbleText(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // How much of text() is shown; less than its length when the rest was cut.
    qsizetype shownLength() const { return m_shownLength; }
    bool isCut() const { return m_shownLength < m_text.size(); }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

    // The selection as character offsets into text(); equal when nothing is selected.
    int selectionStart() const { return std::min(m_anchor, m_cursor); }
    int selectionEnd() const { return std::max(m_anchor, m_cursor); }
    QString selectedText() const;
    void selectAll();
    void copySelection() const;

    // Whether the heights answered so far are exact (a long text's may still be estimates).
    bool isMeasured() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // Heights answered as estimates have been measured: the bubble's geometry may change.
    void heightRefined();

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
    friend class BubbleMeasureQueue;

    // The text laid out for painting at a text width (kept until the width changes).
    const QTextLayout &layoutFor(int textWidth) const;
    int textWidthFor(int widgetWidth) const { return std::max(1, widgetWidth - 2 * kPaddingX); }
    bool isLong() const { return m_layoutText.size() > kMeasureAtOnceCharacters; }
    void ensureNaturalSize() const;
    int measuredHeight(int textWidth) const;  // -1 when not measured
    void remember(int textWidth, int height) const;
    int estimatedHeight(int textWidth) const;
    void requestMeasure(int textWidth) const;
    // Measures one pending width (or the natural size); false when nothing was pending.
    bool measurePending();
    void refineLater() const;
    int offsetAt(const QPoint &pos) const;
    int toLayout(int textOffset) const;
    int toText(int layoutOffset) const;
    void setSelection(int anchor, int cursor);
    void invalidateLayout();

    QString m_text;
    qsizetype m_shownLength = 0;
    // The shown text as laid out: line breaks as line separators, and a zero-width space every few
    // characters of a long unbroken run. m_breaks: the layout offsets of those added spaces, ascending.
    QString m_layoutText;
    QList<int> m_breaks;
    QList<int> m_paragraphLengths;  // characters of each paragraph of m_layoutText
    QColor m_background;
    QColor m_foreground;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_selecting = false;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutHeight = 0;
    // Text heights of recent widths: (text width, height).
    mutable std::array<std::pair<int, int>, 6> m_measured{};
    mutable int m_nextMeasured = 0;
    mutable int m_naturalWidth = -1;  // text width needed to show every paragraph on one line
    mutable int m_naturalHeight = 0;
    mutable QList<qreal> m_paragraphWidths;  // each paragraph's width on one line, once measured
    // Widths answered with an estimate and not measured yet (most recent last).
    mutable QList<int> m_pending;
    mutable bool m_queued = false;
    mutable bool m_answeredEstimate = false;
};
