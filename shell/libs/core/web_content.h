#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmere {

// The embedded file that answers a path of the shell's origin: the file itself when one has that name, otherwise
// the start page, so that the interface's path-based routes survive a reload.
std::string interfaceFileFor(std::string_view urlPath, const std::function<bool(std::string_view)> &isEmbedded);

// The MIME type served for an embedded file, by extension.
std::string mimeTypeFor(std::string_view fileName);

// The policy of the interface's pages: only the embedded scripts run (no inline script, no eval); the page may
// talk to any http(s) service, since the service's address is the user's choice.
std::string_view contentSecurityPolicy();

// The start page with the policy as its first <head> element, so it governs every script of the page.
std::string withContentSecurityPolicy(std::string_view html, std::string_view policy);

// The start page naming the service address the client was started with (--service, QUILLMERE_SERVICE_URL) in
// <meta name="quillmere-service" content="...">, which the interface reads at boot.
std::string withStartService(std::string_view html, std::string_view address);

// A file name in a folder that `exists` does not know yet: the suggested name (reduced to a plain file name),
// else "name (1).ext", "name (2).ext", ...
std::string uniqueFileName(std::string_view suggested, const std::function<bool(const std::string &)> &exists);

} // namespace quillmere
