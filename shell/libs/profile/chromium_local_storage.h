#pragma once
// Reads the local storage that a Chromium-based web engine (QtWebEngine included) keeps for one origin: a
// LevelDB folder ("Local Storage/leveldb" under the profile) that holds every origin's pairs.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quillmere {

/** Every pair one origin stored, as UTF-8 texts, or the reason there are none. */
struct LocalStorageContents {
    std::map<std::string, std::string> entries;
    /** One line when the store could not be read (missing, locked beyond copying, corrupt); empty when read. */
    std::string failure;

    bool read() const { return failure.empty(); }
};

/**
 * Every pair of `origin` (such as "quillmere://app") in the store at `leveldbFolder`. The folder is never
 * opened in place: its files are copied into a temporary folder first, so a store whose program is still
 * running (and holds LevelDB's lock) is read, and left unchanged, all the same.
 */
LocalStorageContents readChromiumLocalStorage(const std::filesystem::path &leveldbFolder, std::string_view origin);

} // namespace quillmere
