// Remote servers and mounts.
#include "service.h"

namespace qm {

void Service::add_remote_routes() {}

}  // namespace qm
