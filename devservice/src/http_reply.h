// The JSON replies every endpoint sends.
#pragma once

#include <string>

#include <httplib.h>

#include "json_fields.h"

namespace qm {

// With a charset the HTTP library leaves JSON replies uncompressed. Its compression is Brotli at the highest
// quality whenever a browser offers "br": some 20 ms for a 20 KB result page, more than the search itself, for
// nothing on a loopback or local-network link.
extern const char *const json_type;

// Sends body as JSON. Names and file texts may hold bytes that are not UTF-8 (Linux allows any bytes in a
// name): those go out as U+FFFD, so one such name never turns a whole reply into an error.
void send_json(httplib::Response &res, const json &body, int status = 200);
// {"error": message} with the status.
void send_error(httplib::Response &res, int status, const std::string &message);

} // namespace qm
