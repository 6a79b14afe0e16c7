#pragma once

#include "core/instance_messages.h"
#include "core/usage_error.h"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmere {

// What a start of the client asks for besides the configuration options.
struct StartRequest {
    std::optional<InstanceRequest> handover; // none: --background
    bool background = false;
};

// Reads --route PATH, --search TEXT and --background (also with "="); other arguments are left to the caller.
std::variant<StartRequest, UsageError> parseStartArguments(const std::vector<std::string_view> &arguments);

} // namespace quillmere
