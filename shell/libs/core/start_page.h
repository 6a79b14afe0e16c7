#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The start page naming the service address the client was started with (--service, QUILLMERE_SERVICE_URL) in
// <meta name="quillmere-service" content="...">, which the interface reads at boot.
std::string withStartService(std::string_view html, std::string_view address);

} // namespace quillmere
