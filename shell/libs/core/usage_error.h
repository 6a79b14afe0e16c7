#pragma once

#include <string>

namespace quillmere {

// A command line the client does not accept, with the message that says why.
struct UsageError {
    std::string message;
};

} // namespace quillmere
