// libFuzzer target over the configuration loader: any bytes, no crash, no undefined behaviour, and the loader's
// invariants (config_invariants.h) hold.

#include "config_invariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (const auto broken = quillmere::configInvariantBroken(text)) {
        std::fprintf(stderr, "configuration invariant broken: %s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
