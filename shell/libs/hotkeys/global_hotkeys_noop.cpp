/*
 * Supplies a back end that refuses each registration, for platforms without global hotkeys.
 */
#include "hotkeys/global_hotkeys_p.h"

namespace quillmere::hotkey_backends {

namespace {

class NoBackend final : public GlobalHotkeys::Backend {
public:
    void registerShortcut(const Shortcut &, HotkeyRegistrar::Outcome done) override
    {
        // Answers before registerShortcut returns; a string means failure, where the portal back
        // end reports success with nullopt.
        done(std::string("global hotkeys are not supported on this platform"));
    }
};

} // namespace

std::unique_ptr<GlobalHotkeys::Backend> choose(const GlobalHotkeys::Handler &, std::ostream &out)
{
    out << "Global hotkeys: none, because this platform has no back end for them" << std::endl;
    return std::make_unique<NoBackend>();
}

} // namespace quillmere::hotkey_backends
