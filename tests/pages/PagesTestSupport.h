#pragma once

// Helpers for the page tests: a settings store in a temporary file and clicks that land where a user's would
// (on whatever widget is under the point, as the window system picks it).

#include "settings/SettingsManager.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace pagestest {

// A SettingsManager over an ini file in a temporary folder; reopen() reads what was written.
class TempSettings
{
public:
    TempSettings() : manager(store()) {}
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(m_dir.path() + "/settings.ini", QSettings::IniFormat);
    }
    // The value on disk under `key`, read through a fresh QSettings.
    QVariant stored(const QString &key) const { return store()->value(key); }

private:
    QTemporaryDir m_dir;

public:
    SettingsManager manager;
};

// The widget that receives a mouse press at `pos` (in `widget`'s coordinates): the deepest child under the
// point that takes mouse events.
inline QWidget *receiverAt(QWidget *widget, QPoint pos)
{
    QWidget *top = widget->window();
    const QPoint inTop = widget->mapTo(top, pos);
    QWidget *child = top->childAt(inTop);
    return child ? child : top;
}

// Clicks at `pos` of `widget` the way a user would: the event goes to the widget under the point.
inline void clickAt(QWidget *widget, QPoint pos)
{
    // A user's click comes after the window has caught up with what changed (layouts, geometry).
    QApplication::processEvents();
    QWidget *receiver = receiverAt(widget, pos);
    const QPoint local = receiver->mapFrom(widget->window(), widget->mapTo(widget->window(), pos));
    QTest::mouseClick(receiver, Qt::LeftButton, Qt::NoModifier, local);
}

inline void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    clickAt(widget, widget->rect().center());
}

// The text of the QLabel named `name` under `parent`; "<none>" when there is none.
inline QString labelText(const QObject *parent, const QString &name)
{
    const auto *label = parent->findChild<QLabel *>(name);
    return label ? label->text() : QString("<none>");
}

// Whether `widget` would be drawn when its window is shown (it and its ancestors up to `root` not hidden).
inline bool shownIn(const QWidget *widget, const QWidget *root)
{
    return widget && widget->isVisibleTo(root);
}

inline QColor textColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

}  // namespace pagestest
