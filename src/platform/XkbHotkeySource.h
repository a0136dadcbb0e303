#pragma once

#include "platform/HotkeySource.h"
#include "platform/X11Connection.h"
#include "platform/X11Modifiers.h"

#include <memory>

class QSocketNotifier;

// Modifier changes from XKB state notifications on a connection of our own: they arrive whichever window has
// the focus, also while another client grabs the keyboard.
class XkbHotkeySource : public HotkeySource
{
    Q_OBJECT
public:
    explicit XkbHotkeySource(QObject *parent = nullptr);
    ~XkbHotkeySource() override;

    bool start() override;
    void stop() override;
    unsigned currentModifiers() override;

private:
    void readEvents();
    unsigned translate(unsigned xkbMods) const;

    std::unique_ptr<X11Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    int m_xkbEventBase = 0;
    parlivo::X11ModifierMasks m_masks;
    unsigned m_modifiers = 0;
};
