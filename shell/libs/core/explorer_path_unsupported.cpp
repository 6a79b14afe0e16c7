/*
 * Answers every request for the current folder with one fixed error.
 */
#include "core/explorer_path.h"

namespace quillmere {

ExplorerPathResult ExplorerPathExtractor::currentFolder()
{
    return ExplorerPathError{"ExplorerPathExtractor is only supported on Windows"};
}

} // namespace quillmere
