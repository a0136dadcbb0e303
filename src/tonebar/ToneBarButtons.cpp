#include "tonebar/ToneBarButtons.h"

#include "platform/SymbolImages.h"
#include "platform/widgets/ProgressIndicator.h"
#include "tonebar/ToneBarStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace style = tonebarstyle;

LabelButton::LabelButton(const QString &symbol, const QString &text, Arrangement arrangement, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_arrangement(arrangement)
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_foreground = style::primaryText(this);
    setFont(style::font(11));
    m_spinnerTimer.setInterval(ProgressIndicator::kIntervalMs);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % ProgressIndicator::kSteps;
        update();
    });
}

void LabelButton::setSymbol(const QString &symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void LabelButton::setLabelText(const QString &text)
{
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void LabelButton::setColors(const QColor &foreground, const QColor &background)
{
    m_foreground = foreground;
    m_background = background;
    update();
}

void LabelButton::setFonts(int symbolPixelSize, const QFont &textFont)
{
    m_symbolPixelSize = symbolPixelSize;
    setFont(textFont);
    updateGeometry();
}

void LabelButton::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateGeometry();
}

void LabelButton::setCornerRadius(int radius)
{
    m_radius = radius;
    update();
}

void LabelButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spinnerTimer.start();
    else
        m_spinnerTimer.stop();
    update();
}

QSizeF LabelButton::symbolSize() const
{
    if (m_symbol.isEmpty())
        return {};
    return {qreal(m_symbolPixelSize), qreal(m_symbolPixelSize)};
}

QSize LabelButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSizeF symbol = symbolSize();
    const QSize label = text().isEmpty() ? QSize() : QSize(metrics.horizontalAdvance(text()), metrics.height());
    const int spacing = (symbol.isEmpty() || label.isEmpty()) ? 0 : (m_arrangement == Arrangement::Stacked ? 2 : 4);
    QSize content;
    if (m_arrangement == Arrangement::Stacked)
        content = QSize(std::max(int(symbol.width()), label.width()), int(symbol.height()) + spacing + label.height());
    else
        content = QSize(int(symbol.width()) + spacing + label.width(), std::max(int(symbol.height()), label.height()));
    return content.grownBy(m_padding);
}

void LabelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qreal opacity = isEnabled() ? 1.0 : 0.45;
    if (isDown())
        opacity *= 0.7;
    p.setOpacity(opacity);

    const QRectF frame = rect();
    if (m_background.isValid())
        style::fillRounded(p, frame, m_radius, m_background);

    const QFontMetrics metrics(font());
    const QSizeF symbol = symbolSize();
    const QSizeF label = text().isEmpty() ? QSizeF() : QSizeF(metrics.horizontalAdvance(text()), metrics.height());
    const qreal spacing = (symbol.isEmpty() || label.isEmpty()) ? 0 : (m_arrangement == Arrangement::Stacked ? 2 : 4);

    QRectF symbolBox;
    QRectF textBox;
    if (m_arrangement == Arrangement::Stacked) {
        const qreal height = symbol.height() + spacing + label.height();
        const qreal top = frame.center().y() - height / 2;
        symbolBox = QRectF(frame.center().x() - symbol.width() / 2, top, symbol.width(), symbol.height());
        textBox = QRectF(frame.left(), top + symbol.height() + spacing, frame.width(), label.height());
    } else {
        const qreal width = symbol.width() + spacing + label.width();
        const qreal left = frame.center().x() - width / 2;
        const bool symbolFirst = m_arrangement == Arrangement::SymbolFirst;
        const qreal symbolLeft = symbolFirst ? left : left + label.width() + spacing;
        const qreal textLeft = symbolFirst ? left + symbol.width() + spacing : left;
        symbolBox = QRectF(symbolLeft, frame.center().y() - symbol.height() / 2, symbol.width(), symbol.height());
        textBox = QRectF(textLeft, frame.center().y() - label.height() / 2, label.width(), label.height());
    }

    if (m_loading) {
        // A 16-pixel spinner scaled to 0.6 about its centre.
        const QPointF c = symbolBox.isEmpty() ? frame.center() : symbolBox.center();
        parlivo::paintProgressIndicator(p, QRectF(c.x() - 4.8, c.y() - 4.8, 9.6, 9.6), m_spinnerStep, m_foreground);
    } else if (!symbol.isEmpty()) {
        parlivo::paintSymbol(p, m_symbol, symbolBox, m_foreground);
    }
    if (!label.isEmpty()) {
        p.setPen(m_foreground);
        p.setFont(font());
        p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

// --- Mode buttons -------------------------------------------------------------------------------------

ModeButton::ModeButton(const QString &symbol, const QString &text, int width, QWidget *parent)
    : LabelButton(symbol, text, Arrangement::Stacked, parent)
{
    setFonts(16, style::font(11));
    setFixedSize(width, 42);
    setActive(false);
}

void ModeButton::setActive(bool active)
{
    m_active = active;
    if (active)
        setColors(style::white(), style::blue());
    else
        setColors(style::primaryText(this), style::withAlpha(style::gray(), 0.10));
}

// --- Tone buttons -------------------------------------------------------------------------------------

ToneButton::Look ToneButton::lookFor(bool isExpanded, bool hasCachedText)
{
    if (isExpanded)
        return Look::expanded;
    return hasCachedText ? Look::cached : Look::idle;
}

QString ToneButton::symbolFor(ToneOption tone)
{
    switch (tone) {
    case ToneOption::grammar: return QStringLiteral("checkmark.circle");
    case ToneOption::formal: return QStringLiteral("briefcase");
    case ToneOption::social: return QStringLiteral("bubble.left.and.bubble.right");
    case ToneOption::casual: return QStringLiteral("face.smiling");
    case ToneOption::funny: return QStringLiteral("theatermasks");
    case ToneOption::polite: return QStringLiteral("hand.wave");
    }
    return {};
}

ToneButton::ToneButton(ToneOption tone, std::function<void()> action, QWidget *parent)
    : LabelButton(symbolFor(tone), parlivo::rawValue(tone), Arrangement::Stacked, parent), m_tone(tone)
{
    setObjectName("tone_" + parlivo::rawValue(tone));
    setFonts(16, style::font(11));
    setFixedSize(60, 42);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    setState(false, false, false);
}

void ToneButton::setState(bool isLoading, bool isExpanded, bool hasCachedText)
{
    m_isExpanded = isExpanded;
    m_hasCachedText = hasCachedText;
    setLoading(isLoading);
    setEnabled(!isLoading);
    switch (look()) {
    case Look::expanded: setColors(style::white(), style::blue()); break;
    case Look::cached: setColors(style::blue(), style::withAlpha(style::blue(), 0.10)); break;
    case Look::idle: setColors(style::primaryText(this), style::withAlpha(style::gray(), 0.10)); break;
    }
}

// --- Shared buttons -----------------------------------------------------------------------------------

namespace tonebarbuttons {

LabelButton *pillButton(const QString &symbol, const QString &text, LabelButton::Arrangement arrangement,
                        const QColor &background, int symbolPixelSize, QWidget *parent)
{
    auto *button = new LabelButton(symbol, text, arrangement, parent);
    button->setFonts(symbolPixelSize, style::font(11, QFont::Medium));
    button->setPadding(QMargins(10, 5, 10, 5));
    button->setCornerRadius(6);
    button->setColors(style::white(), background);
    button->setFixedSize(button->sizeHint());
    return button;
}

LabelButton *copyButton(QWidget *parent)
{
    auto *button = pillButton("doc.on.doc", QObject::tr("Copy"), LabelButton::Arrangement::SymbolFirst,
                              style::blue(), 12, parent);
    button->setObjectName("copyButton");
    return button;
}

LabelButton *symbolButton(const QString &symbol, int pixelSize, const QString &accessibleName, QWidget *parent)
{
    auto *button = new LabelButton(symbol, QString(), LabelButton::Arrangement::SymbolFirst, parent);
    button->setAccessibleName(accessibleName);
    button->setFonts(pixelSize, style::font(11));
    button->setColors(style::gray(), QColor());
    button->setFixedSize(pixelSize + 4, pixelSize + 4);
    return button;
}

}  // namespace tonebarbuttons
