#pragma once

#include "core/query_answers.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quillmere {

class DesktopQueries;

// The desktop's own search on the session bus, under the bus name org.quillmere.Quillmere.SearchProvider at
// /org/quillmere/Quillmere/SearchProvider: GNOME Shell's org.gnome.Shell.SearchProvider2 and KRunner's
// org.kde.krunner1, both through the page's query path, answered once the page has answered. Each remembers the
// rows of its recent result sets; an id it did not hand out opens nothing. Calls and the actions run on the GLib
// default main context.
class DesktopSearchProviders final {
public:
    struct Actions {
        std::function<void(const QueryRow &row)> open;             // as the quick launcher's Enter
        std::function<void(const std::string &text)> launchSearch; // the quick launcher with the text typed
    };

    DesktopSearchProviders(DesktopQueries &queries, Actions actions);
    ~DesktopSearchProviders();
    DesktopSearchProviders(const DesktopSearchProviders &) = delete;
    DesktopSearchProviders &operator=(const DesktopSearchProviders &) = delete;

    // Registers both services on the session bus that is named or at its standard place (never one started on
    // the way); prints only a failure, and nothing when there is no session bus at all.
    void registerOnSessionBus(std::ostream &out);

    struct State;

private:
    std::shared_ptr<State> state_;
    struct Registration;
    std::unique_ptr<Registration> registration_;
};

} // namespace quillmere
