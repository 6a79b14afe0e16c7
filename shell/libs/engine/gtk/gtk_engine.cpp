// The engine on GTK 3 and WebKitGTK 4.1: one GtkWindow holding one WebKitWebView, the interface's scheme served
// from the embedded files, the page's commands through a script message handler with a reply, events through
// call_async_javascript_function, the tray through Ayatana.

#include "engine/engine.h"
#include "engine/gtk/focus_time.h"
#include "engine/gtk/opengl_renderer.h"
#include "engine/gtk/tray.h"
#include "engine/interface_files.h"
#include "engine/interface_origin.h"
#include "engine/resources.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace quillmere {

namespace {

// The size the window returns to when it is unmaximized; the constructor maximizes it before it is
// first shown.
constexpr int windowWidth = 1600;
constexpr int windowHeight = 900;
// How long the shutdown waits for the engine's processes to write the page's data and end.
constexpr auto shutdownLimit = std::chrono::seconds(5);

// Copies a string GLib or WebKit has allocated and frees the original, so pass only strings the
// caller owns. Null becomes an empty string, which callers use as "not found" or "not valid".
std::string owned(gchar *text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// OnDemand leaves the switch and shares the last return, so the function has a result on every
// path.
WebKitHardwareAccelerationPolicy webkitPolicy(HardwareAcceleration policy)
{
    switch (policy) {
    case HardwareAcceleration::Never:
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case HardwareAcceleration::Always:
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case HardwareAcceleration::OnDemand:
        break;
    }
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
}

// Whether this process still has child processes (the engine's network and web processes), from /proc.
bool hasChildProcesses()
{
    // The kernel lists children per thread, under the thread that started them, so every task
    // folder is read and not just the main thread's.
    const std::string tasks = "/proc/" + std::to_string(getpid()) + "/task";
    DIR *folder = opendir(tasks.c_str());
    // Without a readable /proc the answer is "no children": the shutdown then ends at its first
    // check instead of waiting out the limit.
    if (!folder) return false;
    bool found = false;
    while (const dirent *task = readdir(folder)) {
        if (task->d_name[0] == '.') continue;
        gchar *children = nullptr;
        const std::string file = tasks + "/" + task->d_name + "/children";
        // A thread may end between readdir() and this read; the read then fails and the next
        // thread is tried.
        if (g_file_get_contents(file.c_str(), &children, nullptr, nullptr)) {
            // The file holds process ids as text, so an empty file means this thread has no
            // children and any first character means at least one.
            found = children[0] != '\0';
            g_free(children);
        }
        if (found) break;
    }
    closedir(folder);
    return found;
}

// The desktop's configured download folder, or "Downloads" in the home folder where none is
// configured. The folder need not exist yet; the download handler creates it.
std::filesystem::path downloadFolder()
{
    if (const char *folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

} // namespace

// Owns the GTK and WebKit objects and translates their signals into the on... methods of Engine.
// The window exists from construction until shutDown(), which sets window_, view_ and context_ to
// null while the main loop goes on; code that can run after that has to check them.
class GtkEngine final : public Engine {
public:
    GtkEngine(const EngineStart &start, const Bridge &bridge, std::ostream &log);
    ~GtkEngine() override;

protected:
    std::optional<bool> isVisible_impl() override;
    // The last state reported by onWindowState(), not a question to the window manager.
    std::optional<bool> isMinimized_impl() override { return minimized_; }
    bool unminimize_impl() override;
    bool show_impl() override;
    bool hide_impl() override;
    bool maximize_impl() override;
    bool focus_impl() override;
    bool setAlwaysOnTop_impl(bool on) override;
    std::string pageAddress_impl() override;
    bool sendEvent_impl(std::string_view name, const std::string &payloadJson) override;
    void run_impl() override;
    void quit_impl() override;

private:
    void makeContext(const EngineStart &start);
    void makeContentManager(const EngineStart &start);
    void makeWindow(bool automation);
    void chooseHardwareAcceleration();
    // Ends the view and the context, then the loop once the engine's processes have ended.
    void shutDown();

    // GLib calls plain function pointers, so the handlers are static and get the engine as `data`.
    // The engine therefore has to outlive the context, the content manager and the view they are
    // connected to.
    static void onSchemeRequest(WebKitURISchemeRequest *request, gpointer data);
    static gboolean onCommand(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply,
                              gpointer data);
    static void onConsole(WebKitUserContentManager *, WebKitJavascriptResult *message, gpointer data);
    static void onCarriedOver(WebKitUserContentManager *, WebKitJavascriptResult *, gpointer data);
    static gboolean onDecidePolicy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                                   gpointer data);
    static GtkWidget *onCreate(WebKitWebView *, WebKitNavigationAction *action, gpointer data);
    // A window the page opens (a download address) becomes a download; it is never shown.
    void openAsDownload(const std::string &address);
    static gboolean onFileChooser(WebKitWebView *, WebKitFileChooserRequest *request, gpointer data);
    static gboolean onPermission(WebKitWebView *, WebKitPermissionRequest *request, gpointer data);
    static void onWebProcessTerminated(WebKitWebView *, WebKitWebProcessTerminationReason reason, gpointer data);
    static void onDownloadStarted(WebKitWebContext *, WebKitDownload *download, gpointer data);
    static void onAutomationStarted(WebKitWebContext *, WebKitAutomationSession *session, gpointer data);
    static gboolean onWindowState(GtkWidget *, GdkEventWindowState *event, gpointer data);

    InterfaceFiles files_;
    std::function<void()> onCarriedOver_;
    WebKitWebContext *context_ = nullptr;
    WebKitUserContentManager *contentManager_ = nullptr;
    // Set only while carried-over data waits to be stored: from makeContentManager() until the
    // page's first report, which clears it. Null also means that onCarriedOver() has nothing to
    // do.
    WebKitUserScript *carryOverScript_ = nullptr;
    WebKitSettings *settings_ = nullptr;
    // Not a reference of its own: the window holds the view, so destroying window_ ends it and
    // both pointers must be cleared together.
    WebKitWebView *view_ = nullptr;
    GtkWidget *window_ = nullptr;
    std::unique_ptr<Tray> tray_;
    GMainLoop *loop_ = nullptr;
    // Written only by onWindowState().
    bool minimized_ = false;
    // Goes from false to true once, in quit_impl(), and never back.
    bool quitting_ = false;
};

// The order matters: the view needs the context, the content manager and the settings when it is
// built, and the acceleration policy needs the window and must be set before the first page loads.
// The tray comes last, as its entries act on the window.
GtkEngine::GtkEngine(const EngineStart &start, const Bridge &bridge, std::ostream &log)
    : Engine(bridge, log), files_(start.startService), onCarriedOver_(start.onCarriedOver)
{
    // Created here but run only by run_impl(); FALSE says that it is not running yet.
    loop_ = g_main_loop_new(nullptr, FALSE);
    makeContext(start);
    makeContentManager(start);
    settings_ = webkit_settings_new_with_settings(
        // Page messages go through the page hook, which redacts tokens; the engine's own printing would not.
        "enable-write-console-messages-to-stdout", FALSE,
        // navigator.clipboard.writeText from the page's own actions (copy a path).
        "javascript-can-access-clipboard", TRUE,
        // window.open of a download address, as the page's file actions do; it never opens a window (onCreate).
        "javascript-can-open-windows-automatically", TRUE, "enable-developer-extras", start.automation ? TRUE : FALSE,
        "enable-page-cache", FALSE, "enable-dns-prefetching", FALSE, nullptr);
    makeWindow(start.automation);
    chooseHardwareAcceleration();
    webkit_web_view_load_uri(view_, start.startAddress.c_str());
    gtk_window_maximize(GTK_WINDOW(window_));
    tray_ = std::make_unique<Tray>(
        Tray::Actions{[this](const std::string &id) { onTrayEntry(id); }, [this] { onTrayActivate(); }},
        resource::applicationIcon);
    // Without showWindow the page still loads, and the tray can show the window later. Focus comes
    // after showing because focusRequestTime() needs the window's GdkWindow, which showing creates
    // if need be.
    if (start.showWindow) {
        gtk_widget_show(window_);
        focus_impl();
    }
}

// After shutDown() the window, context and tray are already gone and these steps pass over them.
// If the loop never got that far, they are released here, the window and its view before the
// context they use.
GtkEngine::~GtkEngine()
{
    tray_.reset();
    if (window_) gtk_widget_destroy(window_);
    if (settings_) g_object_unref(settings_);
    // Still set only if the page never reported that it stored the carried-over entries.
    if (carryOverScript_) webkit_user_script_unref(carryOverScript_);
    if (contentManager_) g_object_unref(contentManager_);
    if (context_) g_object_unref(context_);
    g_main_loop_unref(loop_);
}

// Everything set on the context here has to be in place before makeWindow() builds the view and a
// page loads: data folders, cache model, sandbox, the scheme handler and its security traits.
void GtkEngine::makeContext(const EngineStart &start)
{
    // No service reply is kept on disk: the document-viewer cache model keeps none (the profile test shows the
    // web-browser model writing a preview and its token to the disk cache), and the cache folder, for what the
    // engine keeps anyway, is in the runtime folder: a memory file system that ends with the session, where the
    // session has one (GLib falls back to the cache folder otherwise).
    const std::string cacheFolder = (std::filesystem::path(g_get_user_runtime_dir()) / "quillmere" / "cache").string();
    WebKitWebsiteDataManager *data = webkit_website_data_manager_new(
        "base-data-directory", start.dataFolder.c_str(), "base-cache-directory", cacheFolder.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so ours is dropped at once.
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Every web process in bubblewrap, root included; set before any web process starts.
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    // g_find_program_in_path() gives null when nothing is found, which owned() turns into an empty
    // string. This only prints a notice; the start goes on with the sandbox setting as it is.
    if (owned(g_find_program_in_path("bwrap")).empty())
        print("Web process sandbox: bubblewrap (bwrap) is not installed; WebKit cannot confine its web processes");

    // From here on WebKit asks onSchemeRequest() for each address of this scheme.
    webkit_web_context_register_uri_scheme(context_, std::string(interfaceScheme).c_str(), onSchemeRequest, this,
                                           nullptr);
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context_);
    // Secure: local storage, the clipboard and a secure context; CORS-enabled: the page may fetch from the service.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(interfaceScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(interfaceScheme).c_str());
    g_signal_connect(context_, "download-started", G_CALLBACK(onDownloadStarted), this);
    // Automation needs both this permission on the context and the view's own flag, which
    // makeWindow() sets when it builds the view.
    if (start.automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(onAutomationStarted), this);
    }
}

// Sets up the page's three ways into the shell, each a named message handler: commands with a
// reply, console messages and the carry-over report. The part after "::" in a signal's name must
// equal the registered handler name, or the signal never arrives.
void GtkEngine::makeContentManager(const EngineStart &start)
{
    contentManager_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_, "quillmere", nullptr);
    g_signal_connect(contentManager_, "script-message-with-reply-received::quillmere", G_CALLBACK(onCommand), this);
    webkit_user_content_manager_register_script_message_handler(contentManager_, "quillmereConsole");
    g_signal_connect(contentManager_, "script-message-received::quillmereConsole", G_CALLBACK(onConsole), this);

    // Injected scripts run only in pages that match this list, and only in the top frame, so
    // frames inside the page do not get them.
    const gchar *ownPages[] = {"quillmere://app/*", nullptr};
    const std::string hook(resource::pageHookScript);
    WebKitUserScript *script = webkit_user_script_new(hook.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ownPages, nullptr);
    webkit_user_content_manager_add_script(contentManager_, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);

    // With nothing to carry over there is no script and no handler, so start.onCarriedOver is
    // never called.
    if (start.carriedOver.empty()) return;
    nlohmann::json entries = nlohmann::json::array();
    // Each entry becomes an array of two strings: a pair of "theme" and "dark" is written as
    // ["theme","dark"]. An array of pairs keeps the order and any repeated key, which a JSON
    // object would not.
    for (const auto &[key, value] : start.carriedOver) entries.push_back({key, value});
    // The entries as a JSON literal (pure ASCII, so no line separator can end the expression early).
    // Inside a function of its own, so the page's global scope gets no name of ours.
    const std::string source = "(() => {\n" + std::string(resource::carryOverScript) + "\ncarryOver(" +
                               entries.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")\n})()\n";
    // The source above is dumped with the replace handler, so a value with invalid UTF-8 gets a
    // replacement character instead of making dump() throw during construction.
    webkit_user_content_manager_register_script_message_handler(contentManager_, "quillmereCarriedOver");
    g_signal_connect(contentManager_, "script-message-received::quillmereCarriedOver", G_CALLBACK(onCarriedOver), this);
    // Our reference is kept, unlike the hook's, because onCarriedOver() needs this very script to
    // remove it.
    carryOverScript_ = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ownPages, nullptr);
    webkit_user_content_manager_add_script(contentManager_, carryOverScript_);
}

// Builds the view first and then the window around it, and leaves the window hidden; the
// constructor decides whether to show it.
void GtkEngine::makeWindow(bool automation)
{
    // The context and the automation flag can be given only at construction, hence g_object_new()
    // with properties. The view takes its settings and content manager in the same call, so both
    // must exist by now.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings_,
                                         "user-content-manager", contentManager_, "is-controlled-by-automation",
                                         automation ? TRUE : FALSE, nullptr));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(onFileChooser), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, "main");
    // The view never sets the window's title: it stays "Quillmere" whatever the page's document title.
    gtk_window_set_title(GTK_WINDOW(window_), "Quillmere");
    gtk_window_set_default_size(GTK_WINDOW(window_), windowWidth, windowHeight);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // The container takes over the new view's floating reference; from here on the view lives as
    // long as the window.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Marks the view itself as shown. It appears only with its window, so that later
    // gtk_widget_show(window_) is enough.
    gtk_widget_show(GTK_WIDGET(view_));
    // The close button hides the window; only an exit request ends the process.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
}

// Weighs the environment variable against the OpenGL renderer found for the window, applies the
// policy and logs it with its reason.
void GtkEngine::chooseHardwareAcceleration()
{
    const char *variable = std::getenv(hardwareAccelerationVariable);
    // Has to stay alive through the decision below, which gets only a view of this string.
    const std::optional<std::string> renderer = openGlRenderer(window_);
    // The namespace is spelled out because this method has the same name and would hide the free
    // function. An unset variable and an unknown renderer are both passed as nullopt, distinct
    // from an empty string.
    const RenderDecision decision =
        quillmere::chooseHardwareAcceleration(variable ? std::optional<std::string_view>(variable) : std::nullopt,
                                              renderer ? std::optional<std::string_view>(*renderer) : std::nullopt);
    webkit_settings_set_hardware_acceleration_policy(settings_, webkitPolicy(decision.policy));
    print("Hardware acceleration: " + std::string(hardwareAccelerationName(decision.policy)) + " (" + decision.reason +
          ")");
}

// Gives nullopt once shutDown() has destroyed the window; the methods below answer false in that
// case.
std::optional<bool> GtkEngine::isVisible_impl()
{
    if (!window_) return std::nullopt;
    // Tells whether the window is shown, not whether it can be seen: a minimized window still
    // counts as visible.
    return gtk_widget_get_visible(window_) != FALSE;
}

bool GtkEngine::unminimize_impl()
{
    if (!window_) return false;
    // Only a request to the window manager. isMinimized_impl() changes when the window-state event
    // arrives, so asking right after this call may still give the old answer.
    gtk_window_deiconify(GTK_WINDOW(window_));
    return true;
}

bool GtkEngine::show_impl()
{
    if (!window_) return false;
    gtk_widget_show(window_);
    return true;
}

bool GtkEngine::hide_impl()
{
    if (!window_) return false;
    gtk_widget_hide(window_);
    return true;
}

bool GtkEngine::maximize_impl()
{
    if (!window_) return false;
    // Also works on a hidden window: GTK remembers the request and applies it when the window is
    // shown, as the constructor relies on.
    gtk_window_maximize(GTK_WINDOW(window_));
    return true;
}

bool GtkEngine::focus_impl()
{
    if (!window_) return false;
    // Presenting also shows a hidden window. The time stamp decides whether the window manager
    // raises it or treats the request as stale.
    gtk_window_present_with_time(GTK_WINDOW(window_), focusRequestTime(window_));
    return true;
}

bool GtkEngine::setAlwaysOnTop_impl(bool on)
{
    if (!window_) return false;
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    return true;
}

// The view has no address before its first load and does not exist after shutDown(); both give an
// empty string.
std::string GtkEngine::pageAddress_impl()
{
    const gchar *address = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return address ? address : "";
}

// Name and payload travel as arguments of the function, not as part of its source, so quotes or
// line breaks in them need no escaping. The call does not wait for the page: true means handed
// over, not received.
bool GtkEngine::sendEvent_impl(std::string_view name, const std::string &payloadJson)
{
    // A page that has not defined its receiver yet ignores the event without an error; nothing is
    // queued for later.
    static constexpr const char *deliver = "const receive = window.__quillmereShellEvent;"
                                           "if (typeof receive === 'function') receive(name, payloadJson);";
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    // A string_view need not end in a zero byte, so exactly name.size() bytes are copied; the
    // variant then takes over that copy.
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_take_string(g_strndup(name.data(), name.size())));
    g_variant_builder_add(&arguments, "{sv}", "payloadJson", g_variant_new_string(payloadJson.c_str()));
    webkit_web_view_call_async_javascript_function(view_, deliver, -1, g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
    return true;
}

void GtkEngine::run_impl()
{
    // Returns after the timer in shutDown() has called g_main_loop_quit().
    g_main_loop_run(loop_);
}

// The page's local storage is written by the engine's network process, some time after the page's write. Ending
// the process before that loses it; so the view goes first (its web process ends), then the context, and the
// loop runs until the engine's processes have ended, which they do once their data is written.
void GtkEngine::quit_impl()
{
    // A second request while the first is under way must not schedule shutDown() again, as that
    // would destroy the same objects twice.
    if (quitting_) return;
    quitting_ = true;
    // The window disappears at once, although writing the data may keep the process alive for some
    // seconds.
    if (window_) gtk_widget_hide(window_);
    // From the main loop: the request may come from the tray's own menu, which goes with the tray.
    g_idle_add(
        [](gpointer data) -> gboolean {
            static_cast<GtkEngine *>(data)->shutDown();
            return G_SOURCE_REMOVE;
        },
        this);
}

// Runs once, from the idle callback of quit_impl(). It must return to the main loop, which the
// engine needs to finish its work; the waiting is therefore done by a timer and not by a blocking
// loop here.
void GtkEngine::shutDown()
{
    tray_.reset();
    gtk_widget_destroy(window_);
    // From here on the window methods refuse and pageAddress_impl() is empty, for calls that still
    // arrive while the loop runs.
    window_ = nullptr;
    view_ = nullptr;
    g_object_unref(context_);
    context_ = nullptr;
    // Lives on the heap because the timer outlasts this function; the destroy callback given with
    // the timer deletes it.
    struct Wait {
        GMainLoop *loop;
        std::chrono::steady_clock::time_point deadline;
    };
    // Checks every 20 milliseconds, so with a limit of 5 seconds there are at most about 250
    // checks.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 20,
        [](gpointer data) -> gboolean {
            const auto *wait = static_cast<Wait *>(data);
            // Goes on only while children remain and time is left. At the deadline the loop ends
            // even if a process still runs, so a hanging process cannot keep the shell from
            // exiting.
            if (hasChildProcesses() && std::chrono::steady_clock::now() < wait->deadline) return G_SOURCE_CONTINUE;
            g_main_loop_quit(wait->loop);
            return G_SOURCE_REMOVE;
        },
        new Wait{loop_, std::chrono::steady_clock::now() + shutdownLimit},
        [](gpointer data) { delete static_cast<Wait *>(data); });
}

// Answers a request for the interface's scheme from the embedded files. Each refusal sets `error`
// and ends in the one branch that reports it; otherwise `reply` is set and is sent as a stream
// with its status, type and headers.
void GtkEngine::onSchemeRequest(WebKitURISchemeRequest *request, gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    const char *address = webkit_uri_scheme_request_get_uri(request);
    const char *method = webkit_uri_scheme_request_get_http_method(request);
    std::optional<InterfaceReply> reply;
    GError *error = nullptr;
    // The handler is called for the whole scheme, whatever the host, so the origin needs a test of
    // its own.
    if (!isInterfaceAddress(address)) {
        error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not the interface's origin");
    } else if (method && g_strcmp0(method, "GET") != 0) {
        error = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "only GET");
    } else {
        // The path is looked up decoded: "/a%20b" becomes "/a b". GLib returns null for a
        // malformed escape, which owned() turns into an empty path.
        const std::string path = owned(g_uri_unescape_string(interfacePath(address).c_str(), nullptr));
        reply = self->files_.reply(path);
        // No reply at all means the file could not be produced. A reply with an error status of
        // its own is not caught here and goes out below like any other.
        if (!reply) {
            self->print("Cannot serve " + path + " from the embedded interface files");
            error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "damaged embedded file");
        }
    }
    if (error) {
        // WebKit copies the error, so it is freed here.
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes stay in the cache; the stream holds a reference to them for as long as the engine reads.
    auto *held = new std::shared_ptr<const std::string>(reply->body);
    // GBytes does not copy the data. Its free function deletes `held` when the last user of the
    // bytes is done, and only then is the reference to the text given up.
    GBytes *bytes = g_bytes_new_with_free_func(
        (*held)->data(), (*held)->size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string> *>(p); }, held);
    GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse *response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply->status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, reply->mimeType.c_str());
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps several headers of the same name, where replacing would leave only the last.
    for (const auto &[name, value] : reply->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes over `headers`, which is why they are not released below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Drops only this function's references; the request and the stream hold what they need until
    // the reading ends.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Passes a page message to the bridge and answers it before returning. Refusals and failures come
// back as an ordinary string with an "error" member, so the page must look into the JSON text to
// tell them from results.
gboolean GtkEngine::onCommand(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply,
                              gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    const std::string messageJson = owned(jsc_value_to_json(message, 0));
    // The address is read from the view when the message arrives, not taken from the message, so
    // the page cannot name its own origin.
    const std::string answer = self->onCommandMessage(self->pageAddress_impl(), messageJson);
    // A JavaScript value belongs to a context; the answer is made in the one the message came
    // from.
    JSCValue *value = jsc_value_new_string(jsc_value_get_context(message), answer.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    // TRUE tells WebKit that the reply has been taken care of.
    return TRUE;
}

void GtkEngine::onConsole(WebKitUserContentManager *, WebKitJavascriptResult *message, gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    // Console text is printed only for the interface's own page; messages under another address
    // are dropped silently.
    if (!isInterfaceAddress(self->pageAddress_impl())) return;
    self->onConsoleMessage(owned(jsc_value_to_json(webkit_javascript_result_get_js_value(message), 0)));
}

// The page reports here that it has stored the carried-over entries. Until then the script runs at
// each load of the page, so a reload before the report tries again.
void GtkEngine::onCarriedOver(WebKitUserContentManager *, WebKitJavascriptResult *, gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    // Lets only the first report through; a repeated message finds no script and does nothing.
    if (!self->carryOverScript_) return;
    // Without the removal, the next reload would run the script again with the old entries.
    webkit_user_content_manager_remove_script(self->contentManager_, self->carryOverScript_);
    webkit_user_script_unref(self->carryOverScript_);
    self->carryOverScript_ = nullptr;
    // Called last, when the script is gone and the pointer cleared, so the callback finds the
    // carry-over finished.
    if (self->onCarriedOver_) self->onCarriedOver_();
}

// Returning FALSE leaves the decision to WebKit's default; TRUE says that it has been made here.
gboolean GtkEngine::onDecidePolicy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                                   gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    // Must come first: a response decision is not a navigation decision, so the cast below would
    // not fit it.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction *action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string scheme = owned(g_uri_parse_scheme(address.c_str()));
    // Tested before the schemes, so a blob: address meant for a new window becomes a download
    // instead of passing as a frame's document.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        self->openAsDownload(address);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Frames of previews show documents from about:srcdoc, blob: and data:; nothing of the page goes elsewhere.
    if (scheme == "about" || scheme == "blob" || scheme == "data" || self->allowsMainFrameNavigation(address))
        return FALSE;
    // For an address outside the interface, allowsMainFrameNavigation() has already printed the
    // refusal.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget *GtkEngine::onCreate(WebKitWebView *, WebKitNavigationAction *action, gpointer data)
{
    static_cast<GtkEngine *>(data)->openAsDownload(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // Null tells WebKit that no new view was made, so window.open gets no window.
    return nullptr;
}

// Starts a download for http, https, blob and data addresses. An empty address or about:blank is
// ignored without a word, and anything else, such as a file: address, is refused with a printed
// line.
void GtkEngine::openAsDownload(const std::string &address)
{
    // An address without a scheme gives an empty string here and so matches none of the allowed
    // ones.
    const std::string scheme = owned(g_uri_parse_scheme(address.c_str()));
    if (scheme == "http" || scheme == "https" || scheme == "blob" || scheme == "data")
        g_object_unref(webkit_web_view_download_uri(view_, address.c_str()));
    else if (!address.empty() && address != "about:blank")
        print("Refused to open " + address);
}

// Opens the desktop's file dialog and returns at once; the request is answered later, in the
// response handler.
gboolean GtkEngine::onFileChooser(WebKitWebView *, WebKitFileChooserRequest *request, gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    GtkFileChooserNative *chooser =
        gtk_file_chooser_native_new(nullptr, GTK_WINDOW(self->window_), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                         webkit_file_chooser_request_get_select_multiple(request));
    // Null when the page accepts every type; the dialog then shows all files.
    if (GtkFileFilter *filter = webkit_file_chooser_request_get_mime_types_filter(request))
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    // The request is needed after this function returns, so the dialog holds a reference to it and
    // drops it when it is destroyed.
    g_object_set_data_full(G_OBJECT(chooser), "quillmere-request", g_object_ref(request), g_object_unref);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog *dialog, gint response, gpointer) {
                         auto *chosen = static_cast<WebKitFileChooserRequest *>(
                             g_object_get_data(G_OBJECT(dialog), "quillmere-request"));
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GSList *files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                             // WebKit expects an array that ends in null. The entries only point
                             // into `files`, so that list may be freed only after the selection
                             // has been handed over.
                             std::vector<const gchar *> names;
                             for (GSList *f = files; f; f = f->next) names.push_back(static_cast<gchar *>(f->data));
                             names.push_back(nullptr);
                             webkit_file_chooser_request_select_files(chosen, names.data());
                             g_slist_free_full(files, g_free);
                         } else {
                             // Closing the dialog in any other way must be reported too, or the
                             // page's file request would stay open.
                             webkit_file_chooser_request_cancel(chosen);
                         }
                         // The dialog is not a widget that GTK destroys for us: this gives up the
                         // reference from its creation, and with it the one on the request.
                         g_object_unref(dialog);
                     }),
                     nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

gboolean GtkEngine::onPermission(WebKitWebView *, WebKitPermissionRequest *request, gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    // Clipboard reads of the page's own actions; nothing else (location, notifications, camera).
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && isInterfaceAddress(self->pageAddress_impl()))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // Both branches have decided, so WebKit's default handler is not needed.
    return TRUE;
}

void GtkEngine::onWebProcessTerminated(WebKitWebView *view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto *self = static_cast<GtkEngine *>(data);
    // Shutting down ends the web process on purpose; reloading then would start a new one in the
    // middle of the exit.
    if (self->quitting_) return;
    self->print(std::string("The web process ") +
                (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory") + "; reloading the page");
    // Loads the same address again in the same view, so the window, its state and the signal
    // handlers stay as they are.
    webkit_web_view_reload(view);
}

// Follows one download through its signals: "decide-destination" picks the file, "failed" notes a
// reason, and "finished", which also comes after a failure, reports the outcome.
void GtkEngine::onDownloadStarted(WebKitWebContext *, WebKitDownload *download, gpointer data)
{
    // What the three handlers below share about one download. An empty path means that no name was
    // reserved; an empty failure means success.
    struct Saving {
        GtkEngine *engine;
        std::filesystem::path path;
        std::string address;
        std::optional<std::string> failure;
    };
    auto *saving = new Saving{static_cast<GtkEngine *>(data), {}, {}, {}};
    // Tied to the download object, so the record is deleted with it and each handler can use it
    // without owning it.
    g_object_set_data_full(G_OBJECT(download), "quillmere-saving", saving,
                           [](gpointer p) { delete static_cast<Saving *>(p); });
    g_signal_connect(
        download, "decide-destination",
        G_CALLBACK(+[](WebKitDownload *d, const gchar *suggested, gpointer s) -> gboolean {
            auto *saving = static_cast<Saving *>(s);
            saving->address = webkit_uri_request_get_uri(webkit_download_get_request(d));
            // The service's refusal (a missing file, an expired token) is no file to keep.
            WebKitURIResponse *response = webkit_download_get_response(d);
            // Zero stands for "no HTTP status" and passes the test below, as a download without a
            // response has no refusal to report.
            const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
            if (status >= 400) {
                // Printed here because cancelling now leaves saving->path empty: with a 404,
                // finishDownload() later finds no reserved name and adds no second line.
                saving->engine->print("Download failed: " + saving->address + ": HTTP " + std::to_string(status));
                webkit_download_cancel(d);
                return TRUE;
            }
            const std::filesystem::path folder = downloadFolder();
            std::error_code error;
            // The error is not looked at, since the folder test below covers failure and also a
            // path that exists but is no folder.
            std::filesystem::create_directories(folder, error);
            if (!std::filesystem::is_directory(folder, error)) {
                saving->engine->print("Download failed: " + saving->address + ": no download folder");
                webkit_download_cancel(d);
                return TRUE;
            }
            // Reserves the name from now until "finished", so two downloads that both suggest
            // "report.pdf" at the same time get different files.
            saving->path = saving->engine->startDownload(folder, suggested ? suggested : "");
            webkit_download_set_destination(d,
                                            owned(g_filename_to_uri(saving->path.c_str(), nullptr, nullptr)).c_str());
            return TRUE;
        }),
        saving);
    // Only records the reason; printing it is left to "finished", so the outcome appears once.
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload *, GError *error, gpointer s) {
                         auto *saving = static_cast<Saving *>(s);
                         saving->failure =
                             g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)
                                 ? "cancelled"
                                 : error->message;
                     }),
                     saving);
    // Releases the reserved name in success and failure alike, which is what allows it to be used
    // again.
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload *, gpointer s) {
                         auto *saving = static_cast<Saving *>(s);
                         saving->engine->finishDownload(saving->path, saving->address, saving->failure);
                     }),
                     saving);
}

void GtkEngine::onAutomationStarted(WebKitWebContext *, WebKitAutomationSession *session, gpointer data)
{
    WebKitApplicationInfo *info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quillmere");
    webkit_automation_session_set_application_info(session, info);
    // The session keeps its own reference to the information.
    webkit_application_info_unref(info);
    // The session drives the main window's view, made for it; it never gets a second one.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession *, gpointer self) {
                         return static_cast<GtkEngine *>(self)->view_;
                     }),
                     data);
}

// Called for each change of the window's state; the bit test picks out minimizing, and changes
// such as maximizing leave the result as the bit says.
gboolean GtkEngine::onWindowState(GtkWidget *, GdkEventWindowState *event, gpointer data)
{
    static_cast<GtkEngine *>(data)->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // FALSE lets GTK handle the event as well.
    return FALSE;
}

// Asks the loaded libraries for their versions, so the text names what is running and not what the
// shell was built against. It needs neither an engine object nor an initialised toolkit.
std::string Engine::description()
{
    std::ostringstream text;
    text << "WebKitGTK " << webkit_get_major_version() << '.' << webkit_get_minor_version() << '.'
         << webkit_get_micro_version() << " (GTK " << gtk_get_major_version() << '.' << gtk_get_minor_version() << '.'
         << gtk_get_micro_version() << ')';
    return text.str();
}

std::unique_ptr<Engine> createEngine(const EngineStart &start, const Bridge &bridge, std::ostream &log)
{
    // Has to come before any widget is created, and the GtkEngine constructor already creates
    // them. GTK ends the process here if it cannot open a display.
    gtk_init(nullptr, nullptr);
    g_set_application_name("Quillmere");
    // The installed desktop entry: compositors match the window to it by this name.
    gdk_set_program_class("org.quillmere.Quillmere");
    // Decodes the embedded PNG in memory. The image is complete only when both write and close
    // have succeeded; otherwise no default icon is set and the start goes on.
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(resource::applicationIcon.data()),
                                resource::applicationIcon.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr))
        gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    // GTK holds its own reference to the icon, so the loader may go.
    g_object_unref(loader);
    return std::make_unique<GtkEngine>(start, bridge, log);
}

} // namespace quillmere
