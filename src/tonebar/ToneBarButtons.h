#pragma once

#include "llm/ToneOption.h"

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QTimer>

#include <functional>

// A button that draws its whole label itself: a symbol and a text, stacked (symbol above) or in a row, on an
// optional rounded background. No platform chrome; the whole frame takes the click. Dimmed when disabled.
class LabelButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Arrangement { Stacked, SymbolFirst, TextFirst };

    LabelButton(const QString &symbol, const QString &text, Arrangement arrangement, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setLabelText(const QString &text);
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }  // invalid: none
    void setColors(const QColor &foreground, const QColor &background);
    void setFonts(int symbolPixelSize, const QFont &textFont);
    void setPadding(const QMargins &padding);
    void setCornerRadius(int radius);
    // While loading, a spinner stands in for the symbol.
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF symbolSize() const;

    QString m_symbol;
    Arrangement m_arrangement;
    QColor m_foreground;
    QColor m_background;
    int m_symbolPixelSize = 16;
    QMargins m_padding;
    int m_radius = 8;
    bool m_loading = false;
    int m_spinnerStep = 0;
    QTimer m_spinnerTimer;
};

// "AI Rephrase" and "Translate" of the collapsed bar: white on blue while their panel is open.
class ModeButton : public LabelButton
{
    Q_OBJECT
public:
    ModeButton(const QString &symbol, const QString &text, int width, QWidget *parent = nullptr);
    bool isActive() const { return m_active; }
    void setActive(bool active);

private:
    bool m_active = false;
};

// The button of one tone in the rephrase panel.
class ToneButton : public LabelButton
{
    Q_OBJECT
public:
    // The look of a tone button, decided by isExpanded before hasCachedText.
    enum class Look { idle, cached, expanded };
    static Look lookFor(bool isExpanded, bool hasCachedText);
    static QString symbolFor(ToneOption tone);

    ToneButton(ToneOption tone, std::function<void()> action, QWidget *parent = nullptr);

    ToneOption tone() const { return m_tone; }
    bool isExpanded() const { return m_isExpanded; }
    bool hasCachedText() const { return m_hasCachedText; }
    Look look() const { return lookFor(m_isExpanded, m_hasCachedText); }
    // Loading shows a spinner and ignores clicks.
    void setState(bool isLoading, bool isExpanded, bool hasCachedText);

private:
    ToneOption m_tone;
    bool m_isExpanded = false;
    bool m_hasCachedText = false;
};

// Builders of the small buttons the panels share.
namespace tonebarbuttons {
// "Copy" with "doc.on.doc": white on solid blue.
LabelButton *copyButton(QWidget *parent);
// A symbol alone in gray, no background ("chevron.up" collapse, "xmark.circle.fill" close), named for screen
// readers by `accessibleName`.
LabelButton *symbolButton(const QString &symbol, int pixelSize, const QString &accessibleName, QWidget *parent);
// Text and symbol in white on a coloured pill.
LabelButton *pillButton(const QString &symbol, const QString &text, LabelButton::Arrangement arrangement,
                        const QColor &background, int symbolPixelSize, QWidget *parent);
}  // namespace tonebarbuttons
