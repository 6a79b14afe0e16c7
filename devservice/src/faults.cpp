/*
 * Keeps the faults that tests set for endpoints and picks the one that applies to a request. A
 * JSON body becomes a fault stored under its endpoint name without the "/api/" prefix, the same
 * form that endpoint_name gives for a request path. Setting, clearing and finding share one mutex,
 * and a lookup returns a copy, so a fault can be replaced while a request still uses the old one.
 */
#include "faults.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace qm {

Fault Fault::parse(const json &body)
{
    Fault f;
    if (body.contains("method")) f.method = get_string(body, "method");
    if (body.contains("status")) f.status = static_cast<int>(get_int(body, "status", 100, 599));
    if (body.contains("body")) {
        const json &b = body["body"];
        f.body = b.is_string() ? b.get<std::string>() : b.dump(); // JSON values are sent as JSON text
    }
    f.delay_ms = static_cast<int>(get_int(body, "delay_ms", 0, 120000, 0));
    f.drop = get_bool(body, "drop", false);
    return f;
}

std::string FaultTable::set(const json &body)
{
    require_object(body);
    std::string endpoint = get_string(body, "endpoint");
    if (endpoint.starts_with("/api/")) endpoint.erase(0, 5);
    // Checked after the prefix is cut off, so a bare "/api/" is refused too.
    if (endpoint.empty()) throw BadRequest("field \"endpoint\" must name an endpoint");
    // Parsed before the table is touched, so a bad body throws and leaves the old fault in place.
    Fault fault = Fault::parse(body);
    std::lock_guard lock(mutex_);
    // A new fault replaces the one for the same endpoint and method.
    auto [first, last] = faults_.equal_range(endpoint);
    // Two empty methods compare equal, so a fault for all methods replaces only its like and can
    // stand beside one for GET. Erasing from a multimap leaves the other iterators valid,
    // including last.
    for (auto it = first; it != last;) it = it->second.method == fault.method ? faults_.erase(it) : std::next(it);
    faults_.emplace(endpoint, fault);
    return endpoint;
}

void FaultTable::clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// An exact method wins over a fault without one, whatever their order in the table. With one fault
// for POST and one for all methods, GET gets the second.
std::optional<Fault> FaultTable::find(const std::string &endpoint, const std::string &method) const
{
    std::lock_guard lock(mutex_);
    std::optional<Fault> any_method;
    auto [first, last] = faults_.equal_range(endpoint);
    for (auto it = first; it != last; ++it) {
        if (it->second.method == method) return it->second;
        if (!it->second.method) any_method = it->second;
    }
    return any_method;
}

std::string endpoint_name(const std::string &path)
{
    std::string rest = path.starts_with("/api/") ? path.substr(5) : path;
    auto slash = rest.find('/');
    return slash == std::string::npos ? rest : rest.substr(0, slash + 1);
}

void drop_connection(const httplib::Request &req)
{
    // The HTTP library does not hand out the socket, so find it among our descriptors by its two
    // ends and shut it down; the library then fails to write the reply and closes it.
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent *entry = ::readdir(fds)) {
        int fd = std::atoi(entry->d_name);
        // Skips the standard streams, and also "." and "..", which atoi turns into 0.
        if (fd <= 2) continue;
        sockaddr_storage peer{}, local{};
        socklen_t peer_len = sizeof peer, local_len = sizeof local;
        // Fails for plain files, pipes and listening sockets, which have no peer.
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_len) != 0) continue;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &local_len) != 0) continue;
        auto port_of = [](const sockaddr_storage &a) {
            if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
            if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
            return static_cast<std::uint16_t>(0);
        };
        // The descriptor still belongs to the library. Closing it here could let its number be
        // reused before the library closes it again.
        if (port_of(peer) == req.remote_port && port_of(local) == req.local_port) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    ::closedir(fds);
}

} // namespace qm
