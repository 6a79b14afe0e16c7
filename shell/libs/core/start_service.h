#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The service address the client starts with when the interface has none stored: "--service URL" or
// "--service=URL" on the command line (the first one wins), else the environment variable QUILLMERE_SERVICE_URL.
// It only fills the login form of an empty profile; a stored address always wins over it.
struct StartService {
    std::optional<std::string> address; // the normalised base address; none when not given or refused
    std::string refusal;                // why the given text was refused; empty when it was not
};

inline constexpr const char *startServiceVariable = "QUILLMERE_SERVICE_URL";

// `environmentValue` is the variable's value, null when it is not set; an empty value counts as not set.
StartService startServiceFrom(const std::vector<std::string> &arguments, const char *environmentValue);

// A base address of the service: "http" or "https", "://", a host name or address ("[...]" for IPv6) and an
// optional port from 1 to 65535, with at most one "/" after it, which is dropped. Nothing else: no user, path,
// query or fragment. The scheme is lower-cased. None when the text is not such an address.
std::optional<std::string> normaliseServiceAddress(std::string_view text);

} // namespace quillmere
