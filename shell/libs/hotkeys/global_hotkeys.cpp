#include "global_hotkeys.h"

#include "global_hotkeys_p.h"

namespace quillmere {

GlobalHotkeys::GlobalHotkeys(Handler handler)
    : handler_(std::move(handler)), backend_(std::make_unique<Backend>(handler_))
{}

GlobalHotkeys::~GlobalHotkeys() = default;

bool GlobalHotkeys::isSupported()
{
    return Backend::isSupported();
}

std::optional<std::string> GlobalHotkeys::registerShortcut(const Shortcut &shortcut)
{
    return backend_->registerShortcut(shortcut);
}

} // namespace quillmere
