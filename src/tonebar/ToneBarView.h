#pragma once

#include <QPointer>
#include <QWidget>

class LabelButton;
class ModeButton;
class ToneBarManager;

// The tone bar's root view: the collapsed bar ("AI Rephrase", "Translate", close) and, below it, the panel of
// the current mode. Draws the manager's state and forwards clicks to it.
class ToneBarView : public QWidget
{
    Q_OBJECT
public:
    explicit ToneBarView(ToneBarManager &manager, QWidget *parent = nullptr);

    ModeButton *rephraseButton() const { return m_rephrase; }
    ModeButton *translateButton() const { return m_translate; }
    LabelButton *closeButton() const { return m_close; }
    // The open panel (RephraseExpandedView or TranslationExpandedView), or null.
    QWidget *expandedView() const { return m_expanded; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshMode();

    ToneBarManager &m_manager;
    ModeButton *m_rephrase;
    ModeButton *m_translate;
    LabelButton *m_close;
    QPointer<QWidget> m_expanded;
    int m_expandedMode = -1;
};
