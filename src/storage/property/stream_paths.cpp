/*
 * Decides from a path alone whether a stream holds a property set. A stream qualifies when its
 * last component starts with byte 0x05, or when it is CONTENTS under a component that does.
 */
#include "storage/property/stream_paths.hpp"

namespace plenwick::property {

namespace {
constexpr char kPropertySetMark = '\x05';
constexpr std::string_view kContents = "CONTENTS";

bool is_marked(std::string_view name) { return !name.empty() && name.front() == kPropertySetMark; }

// The last component of `path` and what stands before its "/".
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {path, {}};
    return {path.substr(slash + 1), path.substr(0, slash)};
}
}  // namespace

bool is_property_set_stream_path(std::string_view path) {
    const std::size_t first = path.find_first_not_of('/');
    if (first == std::string_view::npos) return false;
    path.remove_prefix(first);
    const auto [last, parent_path] = split_last(path);
    if (is_marked(last)) return true;
    // A bare "CONTENTS" with no parent fails. A trailing slash leaves an empty last component,
    // which matches neither rule.
    if (last != kContents || path.find('/') == std::string_view::npos) return false;
    return is_marked(split_last(parent_path).first);
}

}  // namespace plenwick::property
