#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quillmere {

// Owning pointers for the GLib objects the desktop code holds, so that every early return releases them.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
    void operator()(GVariant *value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes a GError out-parameter: `GErrorPtr error; call(..., errorOut(error))`.
class ErrorOut {
public:
    explicit ErrorOut(GErrorPtr &owner) : owner_(owner) {}
    ~ErrorOut() { owner_.reset(raw_); }
    operator GError **() { return &raw_; }

private:
    GErrorPtr &owner_;
    GError *raw_ = nullptr;
};
inline ErrorOut errorOut(GErrorPtr &owner)
{
    return ErrorOut(owner);
}

inline std::string messageOf(const GErrorPtr &error)
{
    return error ? error->message : "unknown error";
}

} // namespace quillmere
