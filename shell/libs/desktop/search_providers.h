#pragma once

#include "core/query_answers.h"

#include <QDBusContext>
#include <QObject>

#include <functional>
#include <ostream>

namespace quillmere {

class DesktopQueries;

// The desktop's own search on the session bus, under the bus name org.quillmere.Quillmere.SearchProvider at
// /org/quillmere/Quillmere/SearchProvider: GNOME Shell's org.gnome.Shell.SearchProvider2 and KRunner's
// org.kde.krunner1, both through the page's query path. Each remembers the rows of its recent result sets; an id
// it did not hand out opens nothing.
//
// Qt gives a call's D-Bus context to the object its adaptors belong to, hence QDBusContext here: the adaptors answer
// later through it.
class DesktopSearchProviders final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QueryRow &row)> open;             // as the quick launcher's Enter
        std::function<void(const std::string &text)> launchSearch; // the quick launcher with the text typed
    };

    DesktopSearchProviders(DesktopQueries &queries, Actions actions, QObject *parent = nullptr);

    // Registers both services on the session bus; prints only a failure.
    void registerOnSessionBus(std::ostream &out);

    DesktopQueries &queries() { return queries_; }
    const Actions &actions() const { return actions_; }

private:
    DesktopQueries &queries_;
    Actions actions_;
};

} // namespace quillmere
