#pragma once

#include "global_hotkeys.h"

namespace quillmere {

// Implemented once per platform (global_hotkeys_<platform>.cpp).
class GlobalHotkeys::Backend {
public:
    explicit Backend(const GlobalHotkeys::Handler &handler);
    ~Backend();

    static bool isSupported();
    std::optional<std::string> registerShortcut(const Shortcut &shortcut);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quillmere
