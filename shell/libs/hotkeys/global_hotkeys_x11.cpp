// X11 back end: passive key grabs on the root window through an xcb connection of our own, whose descriptor a
// GLib source on the default main context watches. Works whatever the toolkit's own display is, as long as an X
// server is reachable.

#include "hotkeys/global_hotkeys_p.h"

#include <glib-unix.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quillmere {

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymGrave = 0x0060;
constexpr xcb_keysym_t keysymLowerA = 0x0061;
// Key events also report CapsLock, NumLock and pointer buttons in their state. Masking with these
// four bits leaves just what a Grab stores, so the comparison in deliver() can be exact.
constexpr std::uint16_t relevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

std::uint16_t x11Modifiers(std::uint8_t modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & AltModifier) mask |= XCB_MOD_MASK_1;
    if (modifiers & SuperModifier) mask |= XCB_MOD_MASK_4;
    return mask;
}

// Letters are counted from the first Key value, so a key of value 5 becomes 0x61 + 5 = 0x66, the
// keysym of lower-case f. Backquote lies outside that run and is handled first.
xcb_keysym_t keysymOf(Key key)
{
    if (key == Key::Backquote) return keysymGrave;
    return keysymLowerA + static_cast<xcb_keysym_t>(key);
}

// One granted combination. `modifiers` holds no lock bits, although the server was asked for four
// lock variants of it.
struct Grab {
    Shortcut shortcut;
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

class X11Backend final : public GlobalHotkeys::Backend {
public:
    explicit X11Backend(const GlobalHotkeys::Handler &h) : handler(h) {}

    ~X11Backend() override
    {
        if (watch) g_source_remove(watch);
        if (symbols) xcb_key_symbols_free(symbols);
        if (connection) xcb_disconnect(connection);
    }

    // Answers before returning: `done` gets an error text, or an empty optional once the
    // combination is held.
    void registerShortcut(const Shortcut &shortcut, HotkeyRegistrar::Outcome done) override
    {
        if (!connect()) return done(unavailable);
        done(grab(shortcut));
    }

private:
    const GlobalHotkeys::Handler &handler;
    bool triedToConnect = false;
    std::string unavailable; // why no connection could be made
    xcb_connection_t *connection = nullptr;
    xcb_key_symbols_t *symbols = nullptr;
    xcb_window_t root = 0;
    std::uint16_t numLockMask = XCB_MOD_MASK_2;
    guint watch = 0; // the GLib source reading the connection
    std::vector<Grab> grabs;

    bool connect()
    {
        if (triedToConnect) return connection != nullptr;
        triedToConnect = true;
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display) {
            const char *wayland = std::getenv("WAYLAND_DISPLAY");
            unavailable = wayland && *wayland
                              ? "this Wayland session offers no X11 display (DISPLAY is not set), and global hotkeys "
                                "need X11"
                              : "no X11 display (DISPLAY is not set), and global hotkeys need X11";
            return false;
        }
        int screenNumber = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            unavailable = std::string("cannot connect to the X11 display ") + display;
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        connection = c;
        root = screens.data->root;
        symbols = xcb_key_symbols_alloc(connection);
        findNumLockMask();
        watch = g_unix_fd_add(
            xcb_get_file_descriptor(connection), G_IO_IN,
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto *backend = static_cast<X11Backend *>(data);
                if (backend->readEvents()) return G_SOURCE_CONTINUE;
                backend->watch = 0;
                return G_SOURCE_REMOVE;
            },
            this);
        return true;
    }

    // NumLock sits on whichever modifier the keyboard map puts it; Mod2 is only the usual place.
    void findNumLockMask()
    {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLockCodes(
            xcb_key_symbols_get_keycode(symbols, keysymNumLock), &std::free);
        auto *reply = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        // Without a reply or a NumLock key the Mod2 default stays.
        if (!reply || !numLockCodes) {
            std::free(reply);
            return;
        }
        const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The map has eight rows (Shift, Lock, Control, Mod1 to Mod5) of perModifier keycodes, and
        // zero marks an unused slot. A NumLock code found in row 4 gives 1 << 4 = 0x10, which is
        // Mod2.
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = map[modifier * perModifier + k];
                for (const xcb_keycode_t *n = numLockCodes.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) numLockMask = static_cast<std::uint16_t>(1u << modifier);
                }
            }
        }
        std::free(reply);
    }

    std::optional<std::string> grab(const Shortcut &shortcut)
    {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols, keysymOf(shortcut.key)), &std::free);
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL)
            return "no key of this keyboard produces " + describeShortcut(shortcut);
        // If several keys produce the symbol, the first one listed is grabbed.
        const xcb_keycode_t keycode = codes.get()[0];
        const std::uint16_t modifiers = x11Modifiers(shortcut.modifiers);

        // The combination must also fire with CapsLock or NumLock on.
        const std::uint16_t lockVariants[] = {0, XCB_MOD_MASK_LOCK, numLockMask,
                                              static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLockMask)};
        // A passive grab matches the modifier state exactly, so each lock variant needs its own.
        // Ctrl+Shift is 0x05; with CapsLock 0x02 and NumLock on Mod2 0x10 the four masks are 0x05,
        // 0x07, 0x15 and 0x17. The requests are all issued before the first is checked, which
        // saves a wait per variant.
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t locks : lockVariants)
            cookies.push_back(xcb_grab_key_checked(connection, 1, root, modifiers | locks, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        std::optional<std::string> failure;
        // Checking goes on after a failure so that every error is collected and freed; the first
        // one gives the text.
        for (const auto &cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                if (!failure)
                    failure = error->error_code == XCB_ACCESS
                                  ? describeShortcut(shortcut) + " is already taken by another application"
                                  : "the X server refused to grab " + describeShortcut(shortcut) + " (X11 error " +
                                        std::to_string(error->error_code) + ")";
                std::free(error);
            }
        }
        if (failure) {
            // Some variants may have been granted, so all four are released: a shortcut is held
            // completely or not at all. Nothing here waits for a reply, hence the flush.
            for (std::uint16_t locks : lockVariants) xcb_ungrab_key(connection, keycode, root, modifiers | locks);
            xcb_flush(connection);
            return failure;
        }
        // Stored before readEvents(), so that a press already queued finds its entry.
        grabs.push_back(Grab{shortcut, keycode, modifiers});
        // Checking the grabs may have queued events that the descriptor will not signal again.
        readEvents();
        return std::nullopt;
    }

    // Delivers the queued key events; false once the connection is broken (the X server went away), after which
    // nothing more can arrive.
    bool readEvents()
    {
        std::vector<xcb_generic_event_t *> events;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) events.push_back(event);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::uint8_t type = events[i]->response_type & ~0x80;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(events[i]);
            // Auto-repeat shows as a release and a press with the same time stamp: not a new press.
            if (type == XCB_KEY_RELEASE && i + 1 < events.size() &&
                (events[i + 1]->response_type & ~0x80) == XCB_KEY_PRESS) {
                const auto *next = reinterpret_cast<const xcb_key_press_event_t *>(events[i + 1]);
                if (next->detail == key->detail && next->time == key->time) {
                    ++i;
                    continue;
                }
            }
            deliver(key->detail, key->state & relevantModifiers,
                    type == XCB_KEY_PRESS ? KeyState::Pressed : KeyState::Released);
        }
        for (xcb_generic_event_t *event : events) std::free(event);
        return !xcb_connection_has_error(connection);
    }

    void deliver(xcb_keycode_t keycode, std::uint16_t modifiers, KeyState state)
    {
        // The first match wins, so a combination registered twice is reported once per press. An
        // event without a match is dropped.
        for (const Grab &g : grabs) {
            if (g.keycode == keycode && g.modifiers == modifiers) {
                handler(g.shortcut, state);
                return;
            }
        }
    }
};

} // namespace

namespace hotkey_backends {

std::unique_ptr<GlobalHotkeys::Backend> makeX11(const GlobalHotkeys::Handler &handler)
{
    return std::make_unique<X11Backend>(handler);
}

} // namespace hotkey_backends

} // namespace quillmere
