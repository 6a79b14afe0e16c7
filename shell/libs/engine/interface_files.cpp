#include "engine/interface_files.h"

#include "assets/embedded_files.h"
#include "core/content_security_policy.h"
#include "core/interface_files.h"
#include "core/mime_types.h"
#include "core/start_page.h"

namespace quillmere {

namespace {

// Vite names every file under static/ by a digest of its content.
constexpr std::string_view hashedFolder = "static/";

} // namespace

std::shared_ptr<const std::string> InterfaceFiles::contentOf(const std::string &name)
{
    if (const auto found = decoded_.find(name); found != decoded_.end()) return found->second;
    const EmbeddedFile *file = findEmbeddedFile(name);
    std::optional<std::string> content = file ? decompress(*file) : std::nullopt;
    if (!content) return nullptr;
    if (name == "index.html" && startService_) *content = withStartService(*content, *startService_);
    auto shared = std::make_shared<const std::string>(std::move(*content));
    decoded_.emplace(name, shared);
    return shared;
}

std::optional<InterfaceReply> InterfaceFiles::reply(std::string_view path)
{
    const std::string name = interfaceFileFor(path, [](std::string_view p) { return findEmbeddedFile(p) != nullptr; });
    std::shared_ptr<const std::string> body = contentOf(name);
    if (!body) return std::nullopt;
    InterfaceReply reply;
    const std::string type = mimeTypeFor(name);
    reply.mimeType = type.substr(0, type.find(';'));
    reply.headers.emplace_back("Content-Type", type);
    if (name == "index.html") {
        reply.headers.emplace_back("Content-Security-Policy", std::string(contentSecurityPolicy()));
        reply.headers.emplace_back("Cache-Control", "no-cache");
    } else if (name.starts_with(hashedFolder)) {
        reply.headers.emplace_back("Cache-Control", "max-age=31536000, immutable");
    } else {
        reply.headers.emplace_back("Cache-Control", "no-cache");
    }
    reply.body = std::move(body);
    return reply;
}

} // namespace quillmere
