/*
 * Supplies one fixed policy text; the view refers to a string literal, so it stays valid for the
 * whole run.
 */
#include "core/content_security_policy.h"

namespace quillmere {

std::string_view contentSecurityPolicy()
{
    // Adjacent literals join into one, so every directive but the last must keep its closing
    // semicolon.
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob: http: https:; "
           "media-src 'self' data: blob: http: https:; "
           "font-src 'self' data:; "
           "connect-src 'self' http: https: data: blob:; "
           "worker-src 'self' blob:; "
           "frame-src 'self' data: blob:; "
           "object-src 'none'; "
           "base-uri 'self'; "
           "form-action 'none'";
}

} // namespace quillmere
