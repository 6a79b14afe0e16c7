#include "global_hotkeys_p.h"

namespace quillmere {

struct GlobalHotkeys::Backend::State {};

GlobalHotkeys::Backend::Backend(const GlobalHotkeys::Handler &) {}
GlobalHotkeys::Backend::~Backend() = default;

bool GlobalHotkeys::Backend::isSupported()
{
    return false;
}

std::optional<std::string> GlobalHotkeys::Backend::registerShortcut(const Shortcut &)
{
    return std::string("global hotkeys are not supported on this platform");
}

} // namespace quillmere
