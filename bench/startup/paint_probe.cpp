// Loaded into the measured program with LD_PRELOAD, so the client and the baseline are timed the same way and the
// client carries no benchmark code. It watches the program's first WebKitWebView through GLib emission hooks on
// GtkWidget's "realize" and the view's "load-changed", and a handler of its "draw": the first draw of the view after
// its page finished loading is the first paint of that page (or the end of the load itself, for a page that was drawn
// while loading and does not change when it ends, such as a blank page). It prints on standard error, in ms since the
// epoch:
//   paint-probe window-first-paint <ms>  the view's very first draw, loaded or not
//   paint-probe load-finished <ms>
//   paint-probe first-paint <ms>
// With PAINT_PROBE_TIMELINE set, it then prints "paint-probe timeline <JSON>": the page's navigation, resource and
// paint timing entries, and its time origin.
// With PAINT_PROBE_FILLED_INPUT set to a CSS selector, it asks the page every 10 ms, from the first draw and the
// commit of the page's load on, for that input, and prints "paint-probe filled <ms>" once the input is shown, enabled
// and holds a value.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

WebKitWebView *watched = nullptr;
bool paintedBeforeLoad = false;
gint64 loadedAt = -1;
bool reported = false;
bool windowPainted = false;
bool committed = false;               // a script evaluated before the page's load is committed gets no answer
const char *filledSelector = nullptr; // PAINT_PROBE_FILLED_INPUT

gint64 nowMs()
{
    return g_get_real_time() / 1000;
}

void print(const char *what, gint64 at)
{
    std::fprintf(stderr, "paint-probe %s %lld\n", what, static_cast<long long>(at));
    std::fflush(stderr);
}

void onTimeline(GObject *view, GAsyncResult *result, gpointer)
{
    GError *error = nullptr;
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value && jsc_value_is_string(value)) {
        gchar *text = jsc_value_to_string(value);
        std::fprintf(stderr, "paint-probe timeline %s\n", text);
        std::fflush(stderr);
        g_free(text);
    }
    g_clear_object(&value);
    g_clear_error(&error);
}

// The page's own account of its load (navigation and resource timing, in ms since its time origin).
constexpr const char *timelineScript = R"((() => JSON.stringify({
  origin: performance.timeOrigin,
  readyState: document.readyState,
  navigation: performance.getEntriesByType('navigation').map((e) => e.toJSON()),
  resources: performance.getEntriesByType('resource').map((e) =>
    ({ name: e.name.split('/').pop(), start: e.startTime, responseStart: e.responseStart, end: e.responseEnd })),
  paints: performance.getEntriesByType('paint').map((e) => ({ name: e.name, start: e.startTime })),
}))())";

void report(gint64 at)
{
    if (reported) return;
    reported = true;
    print("first-paint", at);
    if (std::getenv("PAINT_PROBE_TIMELINE"))
        webkit_web_view_evaluate_javascript(watched, timelineScript, -1, nullptr, nullptr, nullptr, onTimeline,
                                            nullptr);
}

void askForFilledInput();

void onFilledAnswer(GObject *view, GAsyncResult *result, gpointer)
{
    GError *error = nullptr;
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool filled = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    g_clear_object(&value);
    g_clear_error(&error);
    if (filled) {
        print("filled", nowMs());
        return;
    }
    g_timeout_add(
        10,
        [](gpointer) -> gboolean {
            askForFilledInput();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void askForFilledInput()
{
    if (!watched) return;
    // The selector reaches the page as a JSON string literal.
    gchar *quoted = g_strescape(filledSelector, nullptr);
    gchar *script = g_strdup_printf("(() => { const e = document.querySelector(\"%s\"); "
                                    "return !!e && !e.disabled && e.offsetParent !== null && e.value !== ''; })()",
                                    quoted);
    webkit_web_view_evaluate_javascript(watched, script, -1, nullptr, nullptr, nullptr, onFilledAnswer, nullptr);
    g_free(script);
    g_free(quoted);
}

gboolean onLoadChanged(GSignalInvocationHint *, guint, const GValue *values, gpointer)
{
    auto *view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    if (!watched) watched = view;
    if (view != watched || loadedAt >= 0) return TRUE;
    const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
    if (event == WEBKIT_LOAD_COMMITTED) {
        committed = true;
        if (windowPainted && filledSelector) askForFilledInput();
    }
    if (event != WEBKIT_LOAD_FINISHED) return TRUE;
    loadedAt = nowMs();
    print("load-finished", loadedAt);
    // A page drawn while loading that does not change when the load ends gets no further draw: it was on
    // screen when it finished loading.
    if (paintedBeforeLoad)
        g_timeout_add(
            1000,
            [](gpointer) -> gboolean {
                report(loadedAt);
                return G_SOURCE_REMOVE;
            },
            nullptr);
    return TRUE;
}

gboolean onDraw(GtkWidget *widget, cairo_t *, gpointer)
{
    if (WEBKIT_WEB_VIEW(widget) != watched) return FALSE;
    if (!windowPainted) {
        windowPainted = true;
        print("window-first-paint", nowMs());
        if (committed && filledSelector) askForFilledInput();
    }
    if (loadedAt >= 0)
        report(nowMs());
    else
        paintedBeforeLoad = true;
    return FALSE;
}

// GTK emits "draw" only to a widget with a handler for it (else it calls the class's function alone), so the
// first web view gets one when it is realized, before it can draw.
gboolean onRealize(GSignalInvocationHint *, guint, const GValue *values, gpointer)
{
    GObject *widget = G_OBJECT(g_value_get_object(&values[0]));
    if (!WEBKIT_IS_WEB_VIEW(widget)) return TRUE;
    if (!watched) watched = WEBKIT_WEB_VIEW(widget);
    if (WEBKIT_WEB_VIEW(widget) == watched) g_signal_connect(widget, "draw", G_CALLBACK(onDraw), nullptr);
    return FALSE; // the hook ends here
}

__attribute__((constructor)) void startProbe()
{
    unsetenv("LD_PRELOAD"); // WebKit's web and network processes are not measured this way
    filledSelector = std::getenv("PAINT_PROBE_FILLED_INPUT");
    // The classes are made here, before the program's main(), so that the signals exist to be hooked.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, onRealize, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, onLoadChanged, nullptr,
                               nullptr);
}

} // namespace
