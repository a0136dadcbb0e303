/*
 * Registers one AT-SPI listener for focus-state changes when built and deregisters it when
 * destroyed. The callback records each focused source's process id in the object passed as its
 * user data.
 */
#include "support/FocusEvents.h"

#include <atspi/atspi.h>

namespace testutil {

namespace {

void onFocusEvent(AtspiEvent *event, void *data)
{
    // A nonzero detail1 means focus was gained; ids that fail to resolve are dropped.
    if (event && event->source && event->detail1) {
        GError *error = nullptr;
        const qint64 pid = atspi_accessible_get_process_id(event->source, &error);
        if (error)
            g_clear_error(&error);
        else
            static_cast<FocusEvents *>(data)->add(pid);
    }
    // The event is freed here in every case.
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

FocusEvents::FocusEvents()
{
    atspi_init();
    m_listener = atspi_event_listener_new(onFocusEvent, this, nullptr);
    atspi_event_listener_register(m_listener, "object:state-changed:focused", nullptr);
}

FocusEvents::~FocusEvents()
{
    atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
    g_object_unref(m_listener);
}

}  // namespace testutil
