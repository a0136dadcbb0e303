#pragma once

#include <QLabel>

#include <memory>
#include <vector>

class QTextLayout;

// A plain-text label whose lines break between words where they can and inside a word longer than a line,
// so a long unbroken run (a URL, a path, a name without spaces) wraps within the label instead of widening
// its layout or running past its edge. Its height follows its width (heightForWidth).
class WrappingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget *parent = nullptr);
    ~WrappingLabel() override;

    // At most this many lines (0: no limit); text beyond them ends the last one with an ellipsis.
    void setMaximumLineCount(int lines);
    int maximumLineCount() const { return m_maximumLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Laid;
    // The text laid out in lines of at most `width` (content width, without margins), cut to the maximum
    // line count.
    Laid layOut(qreal width) const;
    Laid layOutText(const QString &text, qreal width) const;
    QMargins textMargins() const;

    int m_maximumLines = 0;
};
