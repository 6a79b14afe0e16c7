#include "engine/interface_origin.h"

namespace quillmere {

std::string interfaceAddress(std::string_view path, std::string_view query)
{
    std::string address(interfaceOrigin);
    address += path.empty() ? "/" : path;
    if (!query.empty()) address.append("?").append(query);
    return address;
}

bool isInterfaceAddress(std::string_view address)
{
    if (address.substr(0, interfaceOrigin.size()) != interfaceOrigin) return false;
    const std::string_view rest = address.substr(interfaceOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string interfacePath(std::string_view address)
{
    if (!isInterfaceAddress(address)) return "/";
    std::string_view rest = address.substr(interfaceOrigin.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? "/" : std::string(rest);
}

} // namespace quillmere
