#pragma once

// The pieces the settings page and its sections are built from: a titled section, a clickable row, a row with
// a switch and a row with a permission status. They show what their holder hands them and keep no state.

#include "pages/ViewStyle.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class SymbolView;

// The 32 by 32 tile with the row's symbol (18 px) on its colour at 15 %.
QWidget *makeIconBadge(const QString &icon, const QColor &color, QWidget *parent);

// Title (body) over subtitle (caption, secondary colour).
class SettingsTextStack : public QWidget
{
    Q_OBJECT
public:
    SettingsTextStack(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// A heading (symbol and title) over a rounded body holding rows stacked without spacing.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    SettingsSection(const QString &title, const QString &icon, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QWidget *body() const { return m_body; }
    void addRow(QWidget *row);
    // A thin divider indented from the leading edge, between two rows.
    void addSeparator(int indent = 44);

private:
    QString m_title;
    QFrame *m_body;
    QVBoxLayout *m_rows;
};

// A clickable row: badge, texts, and optionally a chevron. The whole padded rectangle takes the click.
class SettingsRow : public ChromelessButton
{
    Q_OBJECT
public:
    SettingsRow(const QString &icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                bool showChevron, std::function<void()> action, QWidget *parent = nullptr);

    QString title() const { return m_texts->title(); }
    QString subtitle() const { return m_texts->subtitle(); }
    void setSubtitle(const QString &subtitle) { m_texts->setSubtitle(subtitle); }
    bool hasChevron() const { return m_chevron != nullptr; }

private:
    SettingsTextStack *m_texts;
    SymbolView *m_chevron = nullptr;
};

// An on/off switch.
class SwitchToggle : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Badge, texts and a switch. Only the switch reacts to clicks; flipping it writes through setIsOn.
class SettingsToggleRow : public QWidget
{
    Q_OBJECT
public:
    SettingsToggleRow(const QString &icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                      bool isOn, std::function<void(bool)> setIsOn, QWidget *parent = nullptr);

    QString title() const { return m_texts->title(); }
    bool isOn() const;
    // Shows a value read from the holder (does not write it back).
    void setOn(bool on);
    SwitchToggle *toggle() const { return m_switch; }

private:
    SettingsTextStack *m_texts;
    SwitchToggle *m_switch;
};

// Badge, texts and either a green "Granted" mark or a "Grant Access" button on the icon colour.
class PermissionRow : public QWidget
{
    Q_OBJECT
public:
    PermissionRow(const QString &icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                  bool isGranted, std::function<void()> action, QWidget *parent = nullptr);

    QString title() const { return m_texts->title(); }
    bool isGranted() const { return m_isGranted; }
    void setGranted(bool granted);
    QWidget *grantedMark() const { return m_granted; }
    QPushButton *grantButton() const { return m_grant; }

private:
    SettingsTextStack *m_texts;
    QWidget *m_granted;
    QPushButton *m_grant;
    bool m_isGranted = false;
};
