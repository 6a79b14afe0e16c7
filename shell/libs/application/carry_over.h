#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quillmere {

// The previous client (Qt) kept the page's local storage in Chromium's LevelDB; the new engine keeps its own. On
// the first start after the update the old pairs go into the new store once: the marker file says it is done.
struct ProfilePlaces {
    std::filesystem::path oldStore; // Chromium's "Local Storage/leveldb" folder of the old profile
    std::filesystem::path marker;   // written once the pairs are stored
};

// Under the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
ProfilePlaces profilePlaces(const std::filesystem::path &dataHome);

// The old store's pairs, or the reason they could not be read.
struct OldStore {
    std::map<std::string, std::string> entries;
    std::string failure; // empty when read
};
using OldStoreReader = std::function<OldStore(const std::filesystem::path &oldStore)>;

// What this start carries over: nothing once the marker exists or when there is no old store. A store that
// cannot be read is reported (one line) and tried again at the next start. A store that holds nothing of ours
// gets its marker at once.
struct CarryOver {
    std::vector<std::pair<std::string, std::string>> entries;
    std::function<void()> done; // writes the marker and prints one line
};
std::optional<CarryOver> planCarryOver(const ProfilePlaces &places, const OldStoreReader &read, std::ostream &log);

} // namespace quillmere
