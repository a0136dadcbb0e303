#include "platform/AtspiFocusSource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atspi/atspi.h>

namespace {

constexpr int kCallTimeoutMs = AtspiFocusSource::kCallTimeoutMs;
// An application that has just started gets as long.
constexpr int kStartupTimeoutMs = kCallTimeoutMs;

// Times a question to another application: one that failed only once the limit was up went unanswered.
class Question
{
public:
    Question() { m_timer.start(); }
    bool unanswered(bool ok) const { return !ok && m_timer.elapsed() >= kCallTimeoutMs * 9 / 10; }

private:
    QElapsedTimer m_timer;
};

bool consume(GError *&error)
{
    if (!error)
        return true;
    g_clear_error(&error);
    return false;
}

QString takeString(gchar *s)
{
    const QString out = QString::fromUtf8(s ? s : "");
    g_free(s);
    return out;
}

// Null when the application did not answer, or the object is gone (the library then gives "defunct").
std::optional<bool> hasState(AtspiAccessible *object, AtspiStateType state)
{
    AtspiStateSet *set = atspi_accessible_get_state_set(object);
    if (!set)
        return std::nullopt;
    std::optional<bool> has;
    if (!atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT))
        has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// An application that left one question unanswered is asked nothing more through the element (the app
// waits out the limit once, not for every question of a write); textWaiting() asks all the same.
class AtspiFocusedElement : public FocusedElement
{
public:
    AtspiFocusedElement(AtspiAccessible *object, qint64 pid)
        : m_object(ATSPI_ACCESSIBLE(g_object_ref(object))), m_pid(pid)
    {
    }
    ~AtspiFocusedElement() override { g_object_unref(m_object); }

    qint64 processId() override { return m_pid; }

    QString toolkitName() override
    {
        if (m_silent)
            return {};
        // Qt answers the toolkit's name only on the application object.
        Question question;
        GError *error = nullptr;
        AtspiAccessible *app = atspi_accessible_get_application(m_object, &error);
        if (!answered(question, consume(error) && app))
            return {};
        const QString name = takeString(atspi_accessible_get_toolkit_name(app, &error));
        g_object_unref(app);
        answered(question, consume(error));
        return name;
    }

    bool isTerminal() override
    {
        if (m_silent)
            return false;
        Question question;
        GError *error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(m_object, &error);
        return answered(question, consume(error)) && role == ATSPI_ROLE_TERMINAL;
    }

    bool isEditable() override
    {
        if (m_silent)
            return false;
        Question question;
        const std::optional<bool> editable = hasState(m_object, ATSPI_STATE_EDITABLE);
        answered(question, editable.has_value());
        return editable.value_or(false);
    }

    bool isEditableText() override
    {
        if (!isEditable())
            return false;
        AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(m_object);
        AtspiText *text = atspi_accessible_get_text_iface(m_object);
        const bool ok = editable && text;
        if (editable)
            g_object_unref(editable);
        if (text)
            g_object_unref(text);
        return ok;
    }

    std::optional<QString> text() override
    {
        if (m_silent)
            return std::nullopt;
        return readText();
    }

    std::optional<QString> textWaiting(int timeoutMs) override
    {
        const int limit = std::max(timeoutMs, kCallTimeoutMs);
        atspi_set_timeout(limit, std::max(limit, kStartupTimeoutMs));
        std::optional<QString> out = readText();
        atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
        return out;
    }

    std::optional<Range> selection() override
    {
        if (m_silent)
            return std::nullopt;
        AtspiText *iface = atspi_accessible_get_text_iface(m_object);
        if (!iface)
            return std::nullopt;
        std::optional<Range> out;
        Question question;
        GError *error = nullptr;
        const gint count = atspi_text_get_n_selections(iface, &error);
        if (answered(question, consume(error)) && count > 0) {
            AtspiRange *range = atspi_text_get_selection(iface, 0, &error);
            if (answered(question, consume(error) && range))
                out = Range{std::min(range->start_offset, range->end_offset),
                            std::max(range->start_offset, range->end_offset)};
            g_free(range);
        }
        if (!out && !m_silent) {
            const gint caret = atspi_text_get_caret_offset(iface, &error);
            if (answered(question, consume(error)))
                out = Range{caret, caret};
        }
        g_object_unref(iface);
        return out;
    }

    bool deleteText(qint64 start, qint64 end) override
    {
        return withEditable([&](AtspiEditableText *e, GError **error) {
            return atspi_editable_text_delete_text(e, gint(start), gint(end), error);
        });
    }

    bool insertText(qint64 position, const QString &text, qint64 length) override
    {
        const QByteArray utf8 = text.toUtf8();
        return withEditable([&](AtspiEditableText *e, GError **error) {
            return atspi_editable_text_insert_text(e, gint(position), utf8.constData(), gint(length), error);
        });
    }

    bool setCaretOffset(qint64 offset) override
    {
        if (m_silent)
            return false;
        AtspiText *iface = atspi_accessible_get_text_iface(m_object);
        if (!iface)
            return false;
        Question question;
        GError *error = nullptr;
        const bool ok = atspi_text_set_caret_offset(iface, gint(offset), &error);
        g_object_unref(iface);
        return answered(question, consume(error)) && ok;
    }

    bool setTextContents(const QString &text) override
    {
        const QByteArray utf8 = text.toUtf8();
        return withEditable([&](AtspiEditableText *e, GError **error) {
            return atspi_editable_text_set_text_contents(e, utf8.constData(), error);
        });
    }

private:
    // Notes a question left unanswered; gives `ok`.
    bool answered(const Question &question, bool ok)
    {
        if (question.unanswered(ok))
            m_silent = true;
        return ok;
    }

    std::optional<QString> readText()
    {
        AtspiText *iface = atspi_accessible_get_text_iface(m_object);
        if (!iface)
            return std::nullopt;
        Question question;
        GError *error = nullptr;
        gchar *raw = atspi_text_get_text(iface, 0, -1, &error);
        g_object_unref(iface);
        if (!answered(question, consume(error))) {
            g_free(raw);
            return std::nullopt;
        }
        return takeString(raw);
    }

    template<typename F>
    bool withEditable(F call)
    {
        if (m_silent)
            return false;
        AtspiEditableText *iface = atspi_accessible_get_editable_text_iface(m_object);
        if (!iface)
            return false;
        Question question;
        GError *error = nullptr;
        const bool ok = call(iface, &error);
        g_object_unref(iface);
        return answered(question, consume(error)) && ok;
    }

    AtspiAccessible *m_object;
    qint64 m_pid;
    bool m_silent = false;
};

void onFocusEvent(AtspiEvent *event, void *data)
{
    auto *self = static_cast<AtspiFocusSource *>(data);
    if (event && event->source)
        self->focusChanged(event->source, event->detail1 != 0);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

AtspiFocusSource::AtspiFocusSource(QObject *parent) : QObject(parent) {}

AtspiFocusSource::~AtspiFocusSource()
{
    if (m_listener) {
        atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
        g_object_unref(m_listener);
    }
    setFocused(nullptr);
}

void AtspiFocusSource::start()
{
    if (m_started)
        return;
    m_started = true;
    if (atspi_init() > 1)
        return;
    atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
    m_listener = atspi_event_listener_new(onFocusEvent, this, nullptr);
    GError *error = nullptr;
    atspi_event_listener_register(m_listener, "object:state-changed:focused", &error);
    consume(error);
    // Events arrive through GLib's main context; Qt runs it unless it was built or told not to use GLib.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        m_pump = new QTimer(this);
        connect(m_pump, &QTimer::timeout, this, [] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        });
        m_pump->start(20);
    }
}

void AtspiFocusSource::focusChanged(AtspiAccessible *object, bool focused)
{
    if (focused)
        setFocused(object);
    else if (object == m_focused)
        setFocused(nullptr);
}

void AtspiFocusSource::setFocused(AtspiAccessible *object)
{
    if (object == m_focused)
        return;
    if (m_focused)
        g_object_unref(m_focused);
    m_focused = object ? ATSPI_ACCESSIBLE(g_object_ref(object)) : nullptr;
}

std::unique_ptr<FocusedElement> AtspiFocusSource::focusedElement(qint64 frontPid)
{
    const qint64 ownPid = QCoreApplication::applicationPid();
    if (m_focused) {
        GError *error = nullptr;
        const qint64 pid = atspi_accessible_get_process_id(m_focused, &error);
        if (consume(error) && pid != ownPid) {
            // The cached state may predate the last event; ask the application. One that lets the question
            // go unanswered is not searched either.
            atspi_accessible_clear_cache(m_focused);
            const Question question;
            const std::optional<bool> focused = hasState(m_focused, ATSPI_STATE_FOCUSED);
            if (question.unanswered(focused.has_value()))
                return nullptr;
            if (!focused.value_or(false))
                setFocused(nullptr);
            else if (!frontPid || pid == frontPid)
                return std::make_unique<AtspiFocusedElement>(m_focused, pid);
        }
    }
    if (frontPid <= 0 || frontPid == ownPid)
        return nullptr;
    return searchFocus(frontPid);
}

std::unique_ptr<FocusedElement> AtspiFocusSource::searchFocus(qint64 pid)
{
    // The application's object among the desktop's children.
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible *app = nullptr;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    for (gint i = 0; consume(error) && i < count && !app; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (!consume(error) || !child)
            continue;
        if (atspi_accessible_get_process_id(child, &error) == pid && consume(error))
            app = child;
        else
            g_object_unref(child);
    }
    g_object_unref(desktop);
    if (!app)
        return nullptr;

    // Its focused object, asked of the application in one call; an application that can't be asked is
    // left unknown.
    std::unique_ptr<FocusedElement> out;
    if (AtspiCollection *collection = atspi_accessible_get_collection_iface(app)) {
        AtspiStateSet *states = atspi_state_set_new(nullptr);
        atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
        AtspiMatchRule *rule = atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr,
                                                    ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                                    nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
        GArray *matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 4,
                                                       TRUE, &error);
        if (consume(error) && matches) {
            // The deepest match is the widget; none means no widget of the application has the keys.
            AtspiAccessible *focused = matches->len > 0 ? g_array_index(matches, AtspiAccessible *, matches->len - 1) : app;
            out = std::make_unique<AtspiFocusedElement>(focused, pid);
        }
        if (matches) {
            for (guint i = 0; i < matches->len; ++i)
                g_object_unref(g_array_index(matches, AtspiAccessible *, i));
            g_array_free(matches, TRUE);
        }
        g_object_unref(rule);
        g_object_unref(states);
        g_object_unref(collection);
    }
    g_object_unref(app);
    return out;
}
