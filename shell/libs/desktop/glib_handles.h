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

// A GError out-parameter's owner: `GErrorPtr error; call(..., error.out())`.
class GErrorPtr {
public:
    GErrorPtr() = default;
    ~GErrorPtr() { reset(); }
    GErrorPtr(const GErrorPtr &) = delete;
    GErrorPtr &operator=(const GErrorPtr &) = delete;

    // An error held from an earlier call is dropped first.
    GError **out()
    {
        reset();
        return &error_;
    }
    GError *get() const { return error_; }
    GError *operator->() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    void reset(GError *error = nullptr)
    {
        if (error_) g_error_free(error_);
        error_ = error;
    }

private:
    GError *error_ = nullptr;
};

struct GVariantUnref {
    void operator()(GVariant *value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

inline std::string messageOf(const GErrorPtr &error)
{
    return error ? error->message : "unknown error";
}

} // namespace quillmere
