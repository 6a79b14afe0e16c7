/*
 * Decides whether this start moves the old local storage into the new store, and records when that
 * is finished. planCarryOver reads the old pairs through the caller's reader and returns them with
 * a done callback. The marker file is the only state kept between starts, so done must run only
 * after the pairs are stored.
 */
#include "application/carry_over.h"

#include <fstream>
#include <system_error>

namespace quillmere {

namespace {

void writeMarker(const std::filesystem::path &marker, std::ostream &log)
{
    // This error is dropped because a missing folder also makes the open below fail, which is
    // logged.
    std::error_code error;
    std::filesystem::create_directories(marker.parent_path(), error);
    std::ofstream file(marker);
    file << "The previous client's local storage was carried over into this one's.\n";
    if (!file) log << "Profile carry-over: cannot write " << marker.string() << std::endl;
}

} // namespace

ProfilePlaces profilePlaces(const std::filesystem::path &dataHome)
{
    const std::filesystem::path ours = dataHome / "quillmere";
    return {ours / "QtWebEngine" / "quillmere" / "Local Storage" / "leveldb", ours / "carried-over"};
}

std::optional<CarryOver> planCarryOver(const ProfilePlaces &places, const OldStoreReader &read, std::ostream &log)
{
    std::error_code error;
    if (std::filesystem::exists(places.marker, error) || !std::filesystem::is_directory(places.oldStore, error))
        return std::nullopt;
    OldStore old = read(places.oldStore);
    if (!old.failure.empty()) {
        log << "Profile carry-over: the previous client's local storage cannot be read: " << old.failure << std::endl;
        return std::nullopt;
    }
    if (old.entries.empty()) {
        writeMarker(places.marker, log);
        return std::nullopt;
    }
    CarryOver plan;
    plan.entries.assign(old.entries.begin(), old.entries.end());
    // The count is taken now because Shell moves the entries out of the plan before done runs. The
    // log is held by reference and must outlive the callback.
    plan.done = [marker = places.marker, from = places.oldStore, count = plan.entries.size(), &log] {
        writeMarker(marker, log);
        log << "Profile carry-over: " << count << " entries of the previous client's local storage (" << from.string()
            << ") are in the new store" << std::endl;
    };
    return plan;
}

} // namespace quillmere
