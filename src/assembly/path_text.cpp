/*
 * Implements the path helpers on string views without touching the file system. ComponentCursor is
 * the one tokenizer behind splitting, comparison, prefix tests and normalisation: it yields "/"
 * once for a leading slash and then each run of non-slash bytes. assemble turns a component list
 * back into text. path_to_string walks the bytes with utf8_sequence, copying each well-formed
 * sequence or substituting the replacement character.
 */
#include "assembly/path_text.hpp"

#include <algorithm>
#include <cstdint>

namespace plenwick::assembly {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at s[i], or of the maximal
// ill-formed subpart there (at least 1) with `valid` false.
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& valid) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    valid = true;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range narrows for E0, ED, F0 and F4, which rules out overlong forms,
        // surrogates and values above U+10FFFF; later bytes may be any continuation byte.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        valid = false;
        return 1;
    }
    std::size_t k = 1;
    // k stops at the first out-of-range byte or the text's end, so E2 82 then A is one 2-byte
    // invalid part, while E0 80 is two parts since 80 is below A0.
    for (; k < length && i + k < s.size(); ++k) {
        const std::uint8_t b = byte(i + k);
        const bool in_range = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!in_range) break;
    }
    valid = k == length;
    return k;
}

// Splits off components one at a time without allocating.
class ComponentCursor {
public:
    explicit ComponentCursor(std::string_view path) : path_(path) {}
    std::optional<std::string_view> next() {
        if (pos_ == 0 && !path_.empty() && path_[0] == '/') {
            pos_ = 1;
            return path_.substr(0, 1);
        }
        while (pos_ < path_.size() && path_[pos_] == '/') ++pos_;
        // Runs of separators are skipped, and a trailing run leaves the cursor at the end, giving
        // nothing.
        if (pos_ >= path_.size()) return std::nullopt;
        const std::size_t end = std::min(path_.find('/', pos_), path_.size());
        const std::string_view part = path_.substr(pos_, end - pos_);
        pos_ = end;
        return part;
    }

private:
    std::string_view path_;
    std::size_t pos_ = 0;
};

std::string assemble(const std::vector<std::string_view>& parts) {
    std::string out;
    for (std::string_view part : parts) {
        // No separator follows a lone root, so ["/", "a", "b"] gives "/a/b" and ["a", "b"] gives
        // "a/b".
        if (!out.empty() && out != "/") out += '/';
        out += part;
    }
    return out;
}

}  // namespace

std::string path_to_string(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        bool valid = false;
        const std::size_t length = utf8_sequence(path, i, valid);
        if (valid) out.append(path.substr(i, length));
        else out.append(kReplacement);
        i += length;
    }
    return out;
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    ComponentCursor cursor(path);
    while (auto part = cursor.next()) parts.push_back(*part);
    return parts;
}

int compare_paths(std::string_view a, std::string_view b) {
    ComponentCursor left(a), right(b);
    for (;;) {
        const auto x = left.next();
        const auto y = right.next();
        if (!x || !y) return x ? 1 : (y ? -1 : 0);
        if (const int order = x->compare(*y); order != 0) return order < 0 ? -1 : 1;
    }
}

void sort_unique_paths(std::vector<std::string>& paths) {
    std::sort(paths.begin(), paths.end(), path_less);
    // Equal paths are adjacent after the sort, so of "/a//b/" and "/a/b" only one remains.
    paths.erase(std::unique(paths.begin(), paths.end(),
                            [](const std::string& a, const std::string& b) { return compare_paths(a, b) == 0; }),
                paths.end());
}

bool path_starts_with(std::string_view path, std::string_view root) {
    ComponentCursor whole(path), prefix(root);
    for (;;) {
        const auto y = prefix.next();
        // An empty root has no components and is a prefix of every path.
        if (!y) return true;
        const auto x = whole.next();
        if (!x || *x != *y) return false;
    }
}

std::string normalize_lexically(std::string_view path) {
    std::vector<std::string_view> kept;
    ComponentCursor cursor(path);
    while (auto part = cursor.next()) {
        if (*part == ".") continue;
        if (*part == "..") {
            // A ".." with nothing before it is dropped too, so "../a" gives "a" and "a/.." gives
            // the empty string.
            if (!kept.empty() && kept.back() != "/") kept.pop_back();
            continue;
        }
        kept.push_back(*part);
    }
    return assemble(kept);
}

std::string join_path(std::string_view base, std::string_view rest) {
    if (!rest.empty() && rest[0] == '/') return std::string(rest);
    std::string out(base);
    // An empty base returns rest unchanged; a base already ending in a slash gets no second one.
    if (!out.empty() && out.back() != '/') out += '/';
    out += rest;
    return out;
}

std::optional<std::string> parent_folder(std::string_view path) {
    std::vector<std::string_view> parts = path_components(path);
    // The parent of "a" is the empty string, not nothing, and the parent of "/a" is "/".
    if (parts.empty() || (parts.size() == 1 && parts[0] == "/")) return std::nullopt;
    parts.pop_back();
    return assemble(parts);
}

std::optional<std::string_view> final_name(std::string_view path) {
    const std::vector<std::string_view> parts = path_components(path);
    if (parts.empty()) return std::nullopt;
    const std::string_view last = parts.back();
    if (last == "/" || last == "." || last == "..") return std::nullopt;
    return last;
}

}  // namespace plenwick::assembly
