#include "platform/PulseDefaultSource.h"

#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

namespace parlivo {

namespace {

struct Query
{
    bool done = false;
    QByteArray source;
};

void serverInfo(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<Query *>(userdata);
    if (info && info->default_source_name)
        query->source = info->default_source_name;
    query->done = true;
}

}  // namespace

QByteArray pulseDefaultSourceName(int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Parlivo");
    Query query;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const QDeadlineTimer deadline(timeoutMs);
        bool asked = false;
        while (!query.done && !deadline.hasExpired()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                if (pa_operation *op = pa_context_get_server_info(context, serverInfo, &query))
                    pa_operation_unref(op);
                else
                    break;
            }
            // Wait at most 50 ms per round, so the deadline is checked.
            if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return query.source;
}

}  // namespace parlivo
