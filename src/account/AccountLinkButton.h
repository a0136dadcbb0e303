#pragma once

#include "account/PlainButton.h"

#include <QString>

#include <functional>

class QLabel;
class SymbolView;

// One row of the account page's links: a symbol and a title on a rounded control-coloured rectangle,
// filling the width it is given. Destructive rows draw the symbol and title in red.
class AccountLinkButton : public PlainButton
{
    Q_OBJECT
public:
    AccountLinkButton(const QString &icon, const QString &title, bool isDestructive, std::function<void()> action,
                      QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    bool isDestructive() const { return m_isDestructive; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    bool m_isDestructive;
    SymbolView *m_symbol;
    QLabel *m_text;
};
