#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The interface's own origin, quillmere://app: a secure, CORS-enabled scheme served by the shell.
inline constexpr std::string_view interfaceScheme = "quillmere";
inline constexpr std::string_view interfaceOrigin = "quillmere://app";

// The address of `path` (starting with "/") and `query` (without "?", may be empty) on the interface's origin.
std::string interfaceAddress(std::string_view path, std::string_view query = {});

// Whether `address` belongs to the interface's origin: the scheme and host exactly, no port, no user part.
bool isInterfaceAddress(std::string_view address);

// The path of an address of the interface's origin, without query or fragment ("/" when it has none).
std::string interfacePath(std::string_view address);

} // namespace quillmere
