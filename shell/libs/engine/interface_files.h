#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere {

// One reply of the interface's scheme.
struct InterfaceReply {
    int status = 200;
    std::string mimeType; // bare, e.g. "text/html"
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const std::string> body; // shared with the cache; never null
};

// The interface's files as the scheme serves them, from the files compiled into the executable. Each file is
// decompressed once, on its first request, and kept: a reload or a second view costs no decompression. Unknown
// paths get the start page (the interface's routes are paths), which carries the Content-Security-Policy as a
// header and names the start service. Hashed build outputs (static/) may be cached by the engine for good; the
// start page never.
class InterfaceFiles {
public:
    explicit InterfaceFiles(std::optional<std::string> startService) : startService_(std::move(startService)) {}

    // `path` is the address's path ("/", "/search", "/static/index-3f2a.js"); none when the embedded data of the
    // file it names is damaged.
    std::optional<InterfaceReply> reply(std::string_view path);

private:
    std::shared_ptr<const std::string> contentOf(const std::string &name);

    std::optional<std::string> startService_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> decoded_;
};

} // namespace quillmere
