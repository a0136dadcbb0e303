#pragma once

#include <QDialog>

class PermissionHelper;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

// The sheet shown over the main window when typing into other applications is not possible: why it is
// needed, how to enable it, a button to the desktop's accessibility settings, and a check once a second
// while it is shown. It never closes by itself. At least kWidth by kHeight, larger where its text needs
// more room, and never larger than its screen (it scrolls then).
class AccessibilityPermissionView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 580;
    static constexpr int kPollIntervalMs = 1000;

    explicit AccessibilityPermissionView(PermissionHelper &helper, QWidget *parent = nullptr);

    bool hasPermission() const { return m_hasPermission; }
    bool isPolling() const;

signals:
    void hasPermissionChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fitToContent();
    void setHasPermission(bool granted);
    void poll();
    void refresh();

    PermissionHelper &m_helper;
    bool m_hasPermission = false;
    QTimer *m_timer = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_check = nullptr;
    QWidget *m_dot = nullptr;
    QLabel *m_status = nullptr;
};
