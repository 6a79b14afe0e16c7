// Fault injection for client tests (--test-mode only): per endpoint, a status, a raw body,
// a delay and/or a dropped connection.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "json_fields.h"

namespace qm {

struct Fault {
    std::optional<std::string> method; // only this method (GET, POST, DELETE); all when empty
    std::optional<int> status;
    std::optional<std::string> body;
    int delay_ms = 0;
    bool drop = false;

    static Fault parse(const json &body); // throws BadRequest
    bool answers() const { return drop || status || body; }
};

class FaultTable {
public:
    // Returns the endpoint name the fault was set for.
    std::string set(const json &body);
    void clear();
    std::optional<Fault> find(const std::string &endpoint, const std::string &method) const;

private:
    mutable std::mutex mutex_;
    std::multimap<std::string, Fault> faults_;
};

// The catalogue name of a request path: "/api/search" -> "search", "/api/download/x" -> "download/".
std::string endpoint_name(const std::string &path);

// Closes the request's connection at once, so the client gets no reply at all.
void drop_connection(const httplib::Request &req);

} // namespace qm
