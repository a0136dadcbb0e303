#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QPalette>

#include <optional>

class QPainter;

// Fonts, colours and symbols of the recordings pages.
namespace recordings::style {

enum class TextStyle { largeTitle, title2, headline, body, subheadline, caption, caption2 };

// The text style scaled from the application's font, which stands for the body style.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
// The system font at `size` logical pixels.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false);

QColor primaryLabel(const QPalette &palette);
QColor secondaryLabel(const QPalette &palette);
QColor windowBackground(const QPalette &palette);
QColor controlBackground(const QPalette &palette);
QColor textBackground(const QPalette &palette);

inline QColor red() { return QColor(255, 59, 48); }
inline QColor orange() { return QColor(255, 149, 0); }
inline QColor green() { return QColor(52, 199, 89); }
inline QColor gray() { return QColor(142, 142, 147); }

}  // namespace recordings::style

// The symbols the recordings pages draw, as simple vector shapes.
enum class RecordingSymbol {
    recordCircleFill,
    waveform,
    chevronDown,
    chevronRight,
    pencil,
    squareAndArrowUp,
    trash,
    calendar,
    clock,
    cloudFill,
    playFill,
    pauseFill,
    stopFill,
    backwardFill,
    forwardFill,
    checkmark,
    docOnDoc,
    xmark,
};

// Draws `symbol` centred in `rect`, filling the largest square that fits.
void drawRecordingSymbol(QPainter &painter, RecordingSymbol symbol, const QRectF &rect, const QColor &color);
QIcon recordingSymbolIcon(RecordingSymbol symbol, const QColor &color, int size);

// A button without chrome that shows one symbol; dims while pressed.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolButton(RecordingSymbol symbol, const QColor &color, int symbolSize, QWidget *parent = nullptr);

    RecordingSymbol symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(RecordingSymbol symbol, const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RecordingSymbol m_symbol;
    QColor m_color;
    int m_symbolSize;
};

// A filled circle with a symbol centred on it (the play/pause button).
class CircleSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    CircleSymbolButton(int diameter, const QColor &fill, RecordingSymbol symbol, int symbolSize,
                       QWidget *parent = nullptr);

    RecordingSymbol symbol() const { return m_symbol; }
    // `offsetX` moves the symbol right of the centre.
    void setSymbol(RecordingSymbol symbol, double offsetX = 0);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    QColor m_fill;
    RecordingSymbol m_symbol;
    int m_symbolSize;
    double m_offsetX = 0;
};

// A button without chrome whose label is a symbol (or a dot) and a text in a row, optionally laid on a
// rounded coloured background.
class SymbolTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        QFont font;
        QColor foreground;
        QColor background = Qt::transparent;
        double cornerRadius = 0;
        QMargins padding;
        int spacing = 6;
        int symbolSize = 14;
    };

    SymbolTextButton(RecordingSymbol symbol, const QString &text, const Look &look, QWidget *parent = nullptr);

    // Draws a filled circle of `color` and `diameter` in place of the symbol.
    void setDot(const QColor &color, int diameter);
    void setSymbol(RecordingSymbol symbol) { m_symbol = symbol; update(); }
    RecordingSymbol symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RecordingSymbol m_symbol;
    Look m_look;
    std::optional<QColor> m_dotColor;
    int m_dotDiameter = 0;
};

// One line of plain text, cut at its end with an ellipsis when it does not fit.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    // The text as drawn at the current width.
    QString elidedText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QColor> m_color;
};

// The platform's spinning progress indicator: an arc turning for as long as the widget is shown.
class RecordingSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingSpinner(int diameter, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_angle = 0;
    int m_timer = 0;
};
