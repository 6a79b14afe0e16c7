// Launcher groups, icons, file actions and downloads.
#include "service.h"

namespace qm {

void Service::add_file_routes() {}

}  // namespace qm
