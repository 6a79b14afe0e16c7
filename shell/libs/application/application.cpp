#include "application/application.h"

#include "application/carry_over.h"
#include "core/config.h"
#include "core/hotkeys.h"
#include "core/query_answers.h"
#include "core/start_arguments.h"
#include "core/start_service.h"
#include "core/window_requests.h"
#include "desktop/desktop_queries.h"
#include "desktop/instance_socket.h"
#include "desktop/search_providers.h"
#include "engine/bridge.h"
#include "engine/engine.h"
#include "engine/interface_origin.h"
#include "hotkeys/global_hotkeys.h"
#include "profile/chromium_local_storage.h"

#include <glib-unix.h>
#include <glib.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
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
    "                 [--route PATH | --search TEXT | --background] [--automation]\n"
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
    "  --automation                            let a WebDriver session drive the window (WebKitWebDriver starts\n"
    "                                          the client so); no other start accepts one\n"
    "  --help                                  show this text and exit\n"
    "  --version                               show the version and the web engine's, and exit\n"
    "\n"
    "Without a path, the first config.json found is read: in the working directory, beside the executable, in\n"
    "$XDG_CONFIG_HOME/quillmere (else ~/.config/quillmere), then in /etc/quillmere.\n"
    "QUILLMERE_HARDWARE_ACCELERATION=never|on-demand|always overrides the choice made from the machine's OpenGL.\n"
    "\n"
    "query asks the running, logged-in instance with the quick launcher's search and prints one full path per\n"
    "line (--json: one JSON object per line); --limit defaults to 20, at most 1000. Exit status: 0 done,\n"
    "1 usage, 2 no instance running, 3 not logged in, 4 the service failed.\n";

// The page's data: local storage under the user's data folder.
std::filesystem::path dataHome()
{
    return g_get_user_data_dir();
}

std::optional<CarryOver> carryOverOldProfile()
{
    return planCarryOver(
        profilePlaces(dataHome()),
        [](const std::filesystem::path &store) {
            LocalStorageContents contents = readChromiumLocalStorage(store, interfaceOrigin);
            return OldStore{std::move(contents.entries), std::move(contents.failure)};
        },
        std::cout);
}

// Everything the main loop serves, torn down in reverse order: the desktop's services before the engine.
class Shell {
public:
    Shell(ConfigSources sources, std::optional<std::string> startService, const StartRequest &start, bool automation)
        : config_(std::move(sources), std::cout),
          engine_(createEngine(engineStart(std::move(startService), start, automation), bridge_, std::cout)),
          hotkeyHandler_(HotkeyHandler::Dependencies{
              [this]() -> const Config & { return config_.get(); },
              [this]() -> ShellWindow * { return engine_.get(); },
              engine_.get(),
              &ExplorerPathExtractor::currentFolder,
              &std::cout,
          }),
          hotkeys_([this](const Shortcut &shortcut, KeyState state) { hotkeyHandler_.handle(shortcut, state); },
                   std::cout),
          queries_(*engine_),
          instanceServer_([this](const InstanceRequest &request,
                                 InstanceServer::Reply reply) { onInstanceRequest(request, std::move(reply)); },
                          std::cout),
          searchProviders_(queries_, DesktopSearchProviders::Actions{
                                         [this](const QueryRow &row) { openResult(row); },
                                         [this](const std::string &text) {
                                             showSearchView(engine_.get(), *engine_, "/quick-launcher", text);
                                         },
                                     })
    {
        engine_->setExitRequest([this](int status) { exit(status); });
        bridge_.addCommand("exit_for_relaunch", [this](const nlohmann::json &) {
            exitForRelaunch();
            return nlohmann::json();
        });
        bridge_.addCommand("answer_desktop_query",
                           [this](const nlohmann::json &args) { return queries_.answer(args); });
    }

    void setUp()
    {
        config_.get();
        hotkeys_.start();
        registerConfiguredHotkeys(config_.get(), hotkeys_, std::cout);
        searchProviders_.registerOnSessionBus(std::cout);
    }

    // Later starts hand over to this process through the socket at `path`.
    void listen(const std::string &path) { instanceServer_.listen(path); }

    // Runs until an exit; answers the exit status.
    int run()
    {
        engine_->run();
        return status_;
    }

    // The tray's "Exit" and the terminating signals: later starts no longer hand over, the engine ends its
    // processes once the page's data is written, and run() returns.
    void exit(int status)
    {
        status_ = status;
        closeSocket();
        engine_->quit();
    }

private:
    EngineStart engineStart(std::optional<std::string> startService, const StartRequest &start, bool automation)
    {
        const StartLocation location = startLocation(start.handover);
        EngineStart engine;
        engine.startAddress = interfaceAddress(location.path, location.query);
        engine.startService = std::move(startService);
        engine.showWindow = !start.background;
        engine.automation = automation;
        engine.dataFolder = dataHome() / "quillmere" / "webkit";
        if (std::optional<CarryOver> carryOver = carryOverOldProfile()) {
            engine.carriedOver = std::move(carryOver->entries);
            engine.onCarriedOver = std::move(carryOver->done);
        }
        return engine;
    }

    void closeSocket() { instanceServer_.close(); }

    void onInstanceRequest(const InstanceRequest &request, InstanceServer::Reply reply)
    {
        if (const auto *query = std::get_if<QueryRequest>(&request)) {
            queries_.ask(query->text, query->limit,
                         [reply = std::move(reply)](const QueryAnswer &answer) { reply(encodeAnswer(answer)); });
            return;
        }
        actOnWindowRequest(engine_.get(), *engine_, request);
        reply(R"({"ok":true})");
    }

    // As the quick launcher's Enter: the page asks the service to open the item.
    void openResult(const QueryRow &row)
    {
        const nlohmann::json payload{{"server_name", row.serverName}, {"full_path", row.fullPath}};
        engine_->sendEvent("desktop-open", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    void exitForRelaunch()
    {
        // The socket goes first, so the relaunched process does not hand over to this one.
        closeSocket();
        std::cout << "exit_for_relaunch invoked" << std::endl;
        status_ = 0;
        engine_->quit();
        // Whatever the engine's shutdown does meanwhile, the process is gone 200 ms from now.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::fflush(stdout);
            std::_Exit(0);
        }).detach();
    }

    LazyConfig config_;
    Bridge bridge_;
    std::unique_ptr<Engine> engine_;
    int status_ = 0;
    HotkeyHandler hotkeyHandler_;
    GlobalHotkeys hotkeys_;
    DesktopQueries queries_;
    InstanceServer instanceServer_;
    DesktopSearchProviders searchProviders_;
};

// SIGTERM, SIGINT and SIGHUP (logout, shutdown, a service manager) end the client as the tray's "Exit" does.
//
// A service manager or a logout sends the signal to every process of the client at once, the engine's network
// process included, which writes the page's local storage some time after the page's write: ended by the signal,
// it loses that write. So the signals are blocked in this process's threads from the start of main, and a blocked
// signal stays blocked in the processes the engine starts (a caught one would be reset there): they outlive the
// signal and end when this process ends the engine, after their last write. Here the signal is caught on the
// threads libraries start before main (the JavaScript engine's), through g_unix_signal_add, or else read from a
// signalfd; both lead to the main loop.
class TerminatingSignals {
public:
    // Before any thread of ours exists: threads and child processes inherit the blocked set.
    static void block()
    {
        sigset_t set = terminating();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }

    TerminatingSignals()
    {
        for (const int signal : signals)
            sources_.push_back(g_unix_signal_add(signal, &TerminatingSignals::onCaught, this));
        sigset_t set = terminating();
        fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ >= 0) sources_.push_back(g_unix_fd_add(fd_, G_IO_IN, &TerminatingSignals::onRead, this));
    }
    ~TerminatingSignals()
    {
        for (const guint source : sources_) g_source_remove(source);
        if (fd_ >= 0) close(fd_);
    }
    TerminatingSignals(const TerminatingSignals &) = delete;
    TerminatingSignals &operator=(const TerminatingSignals &) = delete;

    void deliverTo(Shell *shell)
    {
        shell_ = shell;
        if (shell_ && pending_) shell_->exit(0);
    }

private:
    static constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};

    static sigset_t terminating()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : signals) sigaddset(&set, signal);
        return set;
    }

    void received()
    {
        if (shell_)
            shell_->exit(0);
        else
            pending_ = true;
    }

    static gboolean onCaught(gpointer data)
    {
        static_cast<TerminatingSignals *>(data)->received();
        return G_SOURCE_CONTINUE;
    }

    static gboolean onRead(gint fd, GIOCondition, gpointer data)
    {
        signalfd_siginfo info{};
        while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            static_cast<TerminatingSignals *>(data)->received();
        return G_SOURCE_CONTINUE;
    }

    std::vector<guint> sources_;
    int fd_ = -1;
    Shell *shell_ = nullptr;
    bool pending_ = false;
};

// The exit status when a running instance takes this start over (printing one line), none when none runs.
std::optional<int> handOver(const std::string &socketPath, const StartRequest &start)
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

int runApplication(int argc, char **argv)
{
    TerminatingSignals::block();
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    // Decided before anything of the window: `query` starts fast and never initialises the toolkit.
    if (!arguments.empty() && arguments.front() == "query")
        return runQueryCommand({arguments.begin() + 1, arguments.end()});
    bool automation = false;
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "quillmere " << QUILLMERE_VERSION << "\nweb engine: " << Engine::description() << std::endl;
            return 0;
        }
        if (argument == "--automation") automation = true;
    }
    const auto parsedStart = parseStartArguments(arguments);
    if (const auto *usageError = std::get_if<UsageError>(&parsedStart)) {
        std::cerr << "quillmere: " << usageError->message << std::endl;
        return 1;
    }
    const StartRequest &start = std::get<StartRequest>(parsedStart);

    const ConfigSources sources = currentConfigSources(argc, argv);
    StartService startService = startServiceFrom(sources.arguments, std::getenv(startServiceVariable));
    if (!startService.refusal.empty()) {
        std::cerr << "quillmere: " << startService.refusal << std::endl;
        return 2;
    }

    TerminatingSignals signals;
    // One instance per user: a later start hands over before anything of the window exists. Under the start lock,
    // of two starts at the same moment the second finds the first listening.
    const SocketPlace place = instanceSocketPlace();
    std::optional<StartLock> startLock;
    if (place.path.empty()) {
        std::cout << "Instance socket: " << place.error << "; later starts will not hand over" << std::endl;
    } else {
        if (const auto status = handOver(place.path, start)) return *status;
        startLock.emplace(place.path);
        if (!startLock->lock(10000))
            std::cout << "Instance socket: the start lock is held; starting anyway" << std::endl;
        if (const auto status = handOver(place.path, start)) return *status;
    }

    Shell shell(sources, std::move(startService.address), start, automation);
    if (startLock) {
        shell.listen(place.path);
        startLock->unlock();
    }
    shell.setUp();
    signals.deliverTo(&shell);
    const int status = shell.run();
    signals.deliverTo(nullptr);
    return status;
}

} // namespace quillmere
