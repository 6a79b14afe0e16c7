/*
 * Applies the rules that hold for any back end between the page, the desktop and the shell. Events
 * and commands pass only while the page's address is the interface's, and main-frame navigation is
 * held to the same test. A download's path is reserved in pendingDownloads_ by startDownload() and
 * released by finishDownload(). Printed text goes through redactAccessTokens() first.
 */
#include "engine/engine.h"

#include "core/download_names.h"
#include "core/redaction.h"
#include "engine/interface_origin.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <system_error>

namespace quillmere {

bool Engine::sendEvent(std::string_view name, const std::string &payloadJson)
{
    if (!isInterfaceAddress(pageAddress_impl())) return false;
    return sendEvent_impl(name, payloadJson);
}

void Engine::onTrayEntry(std::string_view id)
{
    if (id == "quit") {
        if (requestExit_) requestExit_(0);
    } else if (id == "show_hide") {
        toggleWindow(this);
    }
}

std::string Engine::onCommandMessage(std::string_view pageAddress, std::string_view messageJson)
{
    if (!isInterfaceAddress(pageAddress))
        return nlohmann::json{{"error", "the shell answers only its own pages"}}.dump();
    return bridge_.invokeMessage(messageJson);
}

void Engine::onConsoleMessage(std::string_view messageJson)
{
    // The false argument turns a parse error into a discarded value, which is no object and is
    // dropped.
    const nlohmann::json message = nlohmann::json::parse(messageJson, nullptr, false);
    if (!message.is_object()) return;
    const std::string level = message.value("level", std::string("log"));
    const std::string text = message.value("text", std::string());
    // On standard error, as the engine's own messages would be: standard output carries the shell's lines.
    std::cerr << redactAccessTokens("js: [" + level + "] " + text) << std::endl;
}

bool Engine::allowsMainFrameNavigation(std::string_view address)
{
    if (isInterfaceAddress(address)) return true;
    print("Refused navigation to " + std::string(address));
    return false;
}

std::filesystem::path Engine::startDownload(const std::filesystem::path &folder, std::string_view suggestedName)
{
    // A running download may not have its file on disk yet, so reserved paths count as taken too.
    const std::string name = uniqueFileName(suggestedName, [&](const std::string &candidate) {
        const std::filesystem::path path = folder / candidate;
        std::error_code error;
        return std::filesystem::exists(path, error) || pendingDownloads_.contains(path);
    });
    std::filesystem::path path = folder / name;
    pendingDownloads_.insert(path);
    return path;
}

void Engine::finishDownload(const std::filesystem::path &path, std::string_view address,
                            std::optional<std::string> failure)
{
    // A download refused before startDownload() has an empty path, finds nothing to erase and
    // prints nothing more.
    if (!pendingDownloads_.erase(path)) return;
    if (failure)
        print("Download failed: " + std::string(address) + ": " + *failure);
    else
        print("Saved download to " + path.string());
}

void Engine::print(std::string_view text)
{
    log_ << redactAccessTokens(text) << std::endl;
}

} // namespace quillmere
