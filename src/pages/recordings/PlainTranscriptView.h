#pragma once

#include <QTextEdit>

#include <memory>

class QTextDocument;

// A transcript shown as plain, selectable text: it wraps at word boundaries and, where a word is wider
// than the line (a long address, a run without spaces), inside the word. As tall as its lines at the width
// it is given; the area around it scrolls.
class PlainTranscriptView : public QTextEdit
{
    Q_OBJECT
public:
    // `lineSpacing` is the extra space between lines, in pixels.
    PlainTranscriptView(const QString &text, const QFont &font, const QColor &color, qreal lineSpacing,
                        QWidget *parent = nullptr);
    ~PlainTranscriptView() override;

    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Wheel turns scroll the transcript area, never this view (and never zoom it).
    void wheelEvent(QWheelEvent *event) override;

private:
    mutable std::unique_ptr<QTextDocument> m_measure;  // a copy laid out for heightForWidth
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};
