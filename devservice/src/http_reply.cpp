/*
 * Writes JSON into HTTP responses; errors go through the same function, so they share its content
 * type and handling of invalid bytes.
 */
#include "http_reply.h"

namespace qm {

const char *const json_type = "application/json; charset=utf-8";

void send_json(httplib::Response &res, const json &body, int status)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), json_type);
}

void send_error(httplib::Response &res, int status, const std::string &message)
{
    send_json(res, {{"error", message}}, status);
}

} // namespace qm
