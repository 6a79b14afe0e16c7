#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace quillmere {

// The instance socket carries one compact JSON object per line each way; a longer line is refused unread.
inline constexpr std::size_t maxInstanceMessageBytes = std::size_t{64} * 1024;

// The rows a query asks for when it names no number, and the most it is given.
inline constexpr int defaultQueryLimit = 20;
inline constexpr int maxQueryLimit = 1000;

// What a later start or a `query` asks of the running instance.
struct ShowRequest {}; // bring the window forward
struct RouteRequest {
    std::string path;
}; // bring the window forward on a route
struct SearchRequest {
    std::string text;
};                    // the file-name search with this text searched
struct QueryRequest { // quick-launcher rows, answered on the socket
    std::string text;
    int limit = defaultQueryLimit;
};
using InstanceRequest = std::variant<ShowRequest, RouteRequest, SearchRequest, QueryRequest>;

// Why a message was refused; never quotes the message itself.
struct Refusal {
    std::string reason;
};

std::string encodeRequest(const InstanceRequest &request);
std::variant<InstanceRequest, Refusal> parseRequest(std::string_view line);

} // namespace quillmere
