#pragma once

#include <string_view>

namespace quillmere {

// The policy of the interface's pages: only the embedded scripts run (no inline script, no eval); the page may
// talk to any http(s) service, since the service's address is the user's choice.
std::string_view contentSecurityPolicy();

} // namespace quillmere
