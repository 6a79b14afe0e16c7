#pragma once

#include "hotkeys/global_hotkeys.h"

#include <memory>
#include <ostream>
#include <string>

namespace quillmere {

class GlobalHotkeys::Backend {
public:
    virtual ~Backend() = default;
    virtual void registerShortcut(const Shortcut &shortcut, Outcome done) = 0;
};

namespace hotkey_backends {

// One definition per platform (global_hotkeys_linux.cpp, global_hotkeys_noop.cpp): the back end this session
// calls for, its choice and the reason printed on `out`.
std::unique_ptr<GlobalHotkeys::Backend> choose(const GlobalHotkeys::Handler &handler, std::ostream &out);

// The Linux back ends. The portal one falls back to X11 grabs, with the reason printed, when the portal does not
// offer GlobalShortcuts.
std::unique_ptr<GlobalHotkeys::Backend> makeX11(const GlobalHotkeys::Handler &handler);
std::unique_ptr<GlobalHotkeys::Backend> makePortal(const GlobalHotkeys::Handler &handler, const std::string &reason,
                                                   std::ostream &out);

} // namespace hotkey_backends

} // namespace quillmere
