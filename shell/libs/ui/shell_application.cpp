#include "shell_application.h"

#include "core/config.h"
#include "core/hotkeys.h"
#include "core/instance_messages.h"
#include "core/query_answers.h"
#include "core/start_arguments.h"
#include "core/start_service.h"
#include "core/window_requests.h"
#include "desktop_queries.h"
#include "downloads.h"
#include "global_hotkeys.h"
#include "instance_socket.h"
#include "interface_page.h"
#include "interface_scheme.h"
#include "main_window.h"
#include "scene_graph.h"
#include "search_providers.h"
#include "shell_channel.h"
#include "tray.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "0.0.0"
#endif

namespace quillmere {

namespace {

constexpr const char *usage =
    "Usage: quillmere [--config PATH | --config-path PATH | --config=PATH | --config-path=PATH] [--service URL]\n"
    "                 [--route PATH | --search TEXT | --background]\n"
    "       quillmere query TEXT [--limit N] [--json]\n"
    "\n"
    "The Quillmere desktop client: a window on the Quillmere search service, a tray icon and global hotkeys.\n"
    "One instance runs per user: a later start hands over to it (bringing its window forward) and exits.\n"
    "\n"
    "Options:\n"
    "  --config PATH, --config=PATH            read the configuration from PATH\n"
    "  --config-path PATH, --config-path=PATH  the same\n"
    "  --service URL, --service=URL            the service to offer on the login page while none is stored,\n"
    "                                          e.g. http://127.0.0.1:9527 (also QUILLMERE_SERVICE_URL)\n"
    "  --route PATH, --route=PATH              show the window on a path of the interface (/search, /settings...)\n"
    "  --search TEXT, --search=TEXT            show the file-name search with TEXT searched\n"
    "  --background                            start without showing the window (autostart)\n"
    "  --help                                  show this text and exit\n"
    "  --version                               show the version and exit\n"
    "\n"
    "Without a path, config.json is looked for in the working directory, then beside the executable.\n"
    "Remote debugging of the web view is off unless QTWEBENGINE_REMOTE_DEBUGGING names a port.\n"
    "\n"
    "query asks the running, logged-in instance with the quick launcher's search and prints one full path per\n"
    "line (--json: one JSON object per line); --limit defaults to 20, at most 1000. Exit status: 0 done,\n"
    "1 usage, 2 no instance running, 3 not logged in, 4 the service failed.\n";

// The arguments handed to Qt: the web engine would also take remote-debugging switches from the command line,
// and debugging is only ever switched on through QTWEBENGINE_REMOTE_DEBUGGING.
std::vector<char *> argumentsForQt(int argc, char **argv)
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i > 0 && arg == "--webEngineArgs") break;
        if (i > 0 && arg.rfind("--remote-debugging", 0) == 0) continue;
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

// Everything the run loop serves, in the order it must be torn down in reverse: the profile outlives the page,
// the page outlives the view.
class Shell {
public:
    Shell(ConfigSources sources, std::optional<std::string> startService, const StartRequest &start)
        : config_(std::move(sources), std::cout), profile_(QStringLiteral("quillmere")),
          schemeHandler_(std::move(startService)),
          hotkeys_([this](const Shortcut &shortcut, KeyState state) { hotkeyHandler_.handle(shortcut, state); },
                   std::cout),
          hotkeyHandler_(HotkeyHandler::Dependencies{
              [this]() -> const Config & { return config_.get(); },
              [this]() -> ShellWindow * { return windowControl_ ? &*windowControl_ : nullptr; },
              &channel_,
              &ExplorerPathExtractor::currentFolder,
              &std::cout,
          }),
          queries_(channel_),
          instanceServer_([this](const InstanceRequest &request,
                                 InstanceServer::Reply reply) { onInstanceRequest(request, std::move(reply)); },
                          std::cout),
          searchProviders_(queries_, DesktopSearchProviders::Actions{
                                         [this](const QueryRow &row) { openResult(row); },
                                         [this](const std::string &text) {
                                             showSearchView(windowControl(), channel_, "/quick-launcher", text);
                                         },
                                     })
    {
        channel_.addCommand(QStringLiteral("exit_for_relaunch"), [this](const QJsonObject &) {
            exitForRelaunch();
            return QJsonValue(QJsonValue::Null);
        });
        channel_.addCommand(QStringLiteral("answer_desktop_query"),
                            [this](const QJsonObject &args) { return queries_.answer(args); });
        webChannel_.registerObject(QStringLiteral("shell"), &channel_);

        // A disk profile, so that the page's local storage (its settings and session) outlives the process. Its
        // HTTP cache is left as it is: changing the cache type of a disk profile replaces its network context,
        // and a page whose renderer had already been given the earlier one then has every request to the network
        // cancelled before it is sent (net::ERR_ABORTED), about one start in three on a loaded machine.
        profile_.installUrlSchemeHandler(QByteArrayLiteral("quillmere"), &schemeHandler_);
        downloads_ = std::make_unique<DownloadSaver>(&profile_);
        page_ = std::make_unique<InterfacePage>(&profile_, &webChannel_);
        page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        // The service's address is the user's choice and it may speak plain HTTP on another machine; for a page
        // of a secure origin that is mixed content, which the web engine would otherwise block.
        page_->settings()->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);

        auto *view = new QWebEngineView;
        view->setPage(page_.get());
        window_ = std::make_unique<MainWindow>(view);
        windowControl_.emplace(*window_);
        page_->load(startUrl(startLocation(start.handover)));
        window_->setWindowState(Qt::WindowMaximized);
        if (start.background) return;
        window_->show();
        window_->activateWindow();
    }

    ~Shell()
    {
        // The view goes before its page, the page before the profile.
        windowControl_.reset();
        window_.reset();
        page_.reset();
    }

    void setUp()
    {
        config_.get();
        tray_ =
            std::make_unique<Tray>([this]() -> ShellWindow * { return windowControl_ ? &*windowControl_ : nullptr; },
                                   [](int status) { QCoreApplication::exit(status); });
        hotkeys_.start();
        registerConfiguredHotkeys(config_.get(), hotkeys_, std::cout);
        if (window_) window_->hideOnClose();
        if (hasSessionBus()) searchProviders_.registerOnSessionBus(std::cout);
    }

    // Later starts hand over to this process through the socket at `path`.
    bool listen(const QString &path) { return instanceServer_.listen(path); }

private:
    ShellWindow *windowControl() { return windowControl_ ? &*windowControl_ : nullptr; }

    static QUrl startUrl(const StartLocation &location)
    {
        QUrl url = interfaceStartUrl();
        url.setPath(QString::fromStdString(location.path));
        if (!location.query.empty()) url.setQuery(QString::fromStdString(location.query), QUrl::StrictMode);
        return url;
    }

    // Only a bus that is named or at its standard place: no bus is started on the way (D-Bus's X11 autolaunch).
    static bool hasSessionBus()
    {
        return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
               (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
                QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")));
    }

    void onInstanceRequest(const InstanceRequest &request, InstanceServer::Reply reply)
    {
        if (const auto *query = std::get_if<QueryRequest>(&request)) {
            queries_.ask(query->text, query->limit,
                         [reply = std::move(reply)](const QueryAnswer &answer) { reply(encodeAnswer(answer)); });
            return;
        }
        actOnWindowRequest(windowControl(), channel_, request);
        reply(R"({"ok":true})");
    }

    // As the quick launcher's Enter: the page asks the service to open the item.
    void openResult(const QueryRow &row)
    {
        const nlohmann::json payload{{"server_name", row.serverName}, {"full_path", row.fullPath}};
        channel_.sendEvent("desktop-open", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    void exitForRelaunch()
    {
        // The socket goes first, so the relaunched process does not hand over to this one.
        instanceServer_.close();
        std::cout << "exit_for_relaunch invoked" << std::endl;
        QCoreApplication::exit(0);
        // Whatever the run loop does meanwhile, the process is gone 200 ms from now.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::fflush(stdout);
            std::_Exit(0);
        }).detach();
    }

    LazyConfig config_;
    QWebEngineProfile profile_;
    InterfaceSchemeHandler schemeHandler_;
    ShellChannel channel_;
    QWebChannel webChannel_;
    GlobalHotkeys hotkeys_;
    HotkeyHandler hotkeyHandler_;
    std::unique_ptr<DownloadSaver> downloads_;
    std::unique_ptr<InterfacePage> page_;
    std::unique_ptr<MainWindow> window_;
    std::optional<MainWindowControl> windowControl_;
    std::unique_ptr<Tray> tray_;
    DesktopQueries queries_;
    InstanceServer instanceServer_;
    DesktopSearchProviders searchProviders_;
};

// The exit status when a running instance takes this start over (printing one line), none when none runs.
std::optional<int> handOver(const QString &socketPath, const StartRequest &start)
{
    if (!start.handover) {
        if (!instanceIsRunning(socketPath)) return std::nullopt;
        std::cout << "Quillmere is already running" << std::endl;
        return 0;
    }
    const Exchange exchange = exchangeWithInstance(socketPath, encodeRequest(*start.handover), 5000);
    if (exchange.outcome == ExchangeOutcome::NoInstance) return std::nullopt;
    if (exchange.outcome == ExchangeOutcome::NoAnswer) {
        std::cerr << "quillmere: the running instance did not answer" << std::endl;
        return 1;
    }
    std::cout << "Quillmere is already running: handed over to it" << std::endl;
    return 0;
}

} // namespace

int runShell(int argc, char **argv)
{
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    if (!arguments.empty() && arguments.front() == "query")
        return runQueryCommand({arguments.begin() + 1, arguments.end()});
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << usage;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "quillmere " << QUILLMERE_VERSION << std::endl;
            return 0;
        }
    }
    const auto parsedStart = parseStartArguments(arguments);
    if (const auto *usageError = std::get_if<UsageError>(&parsedStart)) {
        std::cerr << "quillmere: " << usageError->message << std::endl;
        return 1;
    }
    const StartRequest &start = std::get<StartRequest>(parsedStart);
    // Chromium refuses to start its sandbox as root; a root session (a container, a test machine) would get no
    // window at all. The sandbox stays on for every other user.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    const ConfigSources sources = currentConfigSources(argc, argv);
    StartService startService = startServiceFrom(sources.arguments, std::getenv(startServiceVariable));
    if (!startService.refusal.empty()) {
        std::cerr << "quillmere: " << startService.refusal << std::endl;
        return 2;
    }

    // One instance per user: a later start hands over before anything of the window exists. Under the start lock,
    // of two starts at the same moment the second finds the first listening.
    const SocketPlace place = instanceSocketPlace();
    std::optional<StartLock> startLock;
    if (place.path.isEmpty()) {
        std::cout << "Instance socket: " << place.error.toStdString() << "; later starts will not hand over"
                  << std::endl;
    } else {
        if (const auto status = handOver(place.path, start)) return *status;
        startLock.emplace(place.path);
        if (!startLock->lock(10000))
            std::cout << "Instance socket: the start lock is held; starting anyway" << std::endl;
        if (const auto status = handOver(place.path, start)) return *status;
    }
    registerInterfaceScheme();

    std::vector<char *> qtArgv = argumentsForQt(argc, argv);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    // The installed desktop entry: Wayland compositors match the window to it by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmere.Quillmere"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillmere/quillmere.png")));
    // Hiding the window never ends the process; only an exit request does.
    QApplication::setQuitOnLastWindowClosed(false);
    selectSceneGraph();

    Shell shell(sources, std::move(startService.address), start);
    if (startLock) {
        shell.listen(place.path);
        startLock->unlock();
    }
    shell.setUp();
    return QApplication::exec();
}

} // namespace quillmere
