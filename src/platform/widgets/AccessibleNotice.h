#pragma once

#include <QWidget>

// A text that screen readers speak at once, wherever the focus is (a failure shown after an action that has
// no field to send the user to). It draws nothing; in the accessibility tree it is a notification named by
// its text, shown anew with each announcement: the showing of a notification is what screen readers speak
// (Orca: "notification <text>").
class AccessibleNotice : public QWidget
{
    Q_OBJECT
public:
    explicit AccessibleNotice(QWidget *parent);

    void announce(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};
