/*
 * Puts off choosing a back end until it is first needed, then passes registrations on to that one.
 */
#include "hotkeys/global_hotkeys.h"

#include "hotkeys/global_hotkeys_p.h"

namespace quillmere {

GlobalHotkeys::GlobalHotkeys(Handler handler, std::ostream &out) : handler_(std::move(handler)), out_(out) {}

// Defined here because unique_ptr needs the complete Backend to delete it.
GlobalHotkeys::~GlobalHotkeys() = default;

void GlobalHotkeys::start()
{
    if (!backend_) backend_ = hotkey_backends::choose(handler_, out_);
}

void GlobalHotkeys::registerShortcut(const Shortcut &shortcut, Outcome done)
{
    start();
    backend_->registerShortcut(shortcut, std::move(done));
}

} // namespace quillmere
