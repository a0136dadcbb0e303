#pragma once

#include <QObject>

// Watches the keyboard's modifier keys everywhere on the desktop, whichever application is in front.
class HotkeySource : public QObject
{
    Q_OBJECT
public:
    // The modifier keys, as bits of one state value.
    enum Modifier : unsigned {
        Shift = 1u << 0,
        Control = 1u << 1,
        Alt = 1u << 2,
        Super = 1u << 3,
        CapsLock = 1u << 4,
        NumLock = 1u << 5,
        OtherModifier = 1u << 6,
    };

    using QObject::QObject;

    // Starts watching; false when the keyboard cannot be watched (no X display, no XKB).
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The modifier keys held now, as Modifier bits.
    virtual unsigned currentModifiers() = 0;

signals:
    // Emitted for each modifier change the keyboard reports, with every modifier held afterwards.
    void modifiersChanged(unsigned modifiers);
};
