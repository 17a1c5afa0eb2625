/*
 * Maps a segment GUID in stored byte order to its 26-character storage name, and stream paths back
 * to storage names. guid_storage_name reads four little-endian words: each contributes six
 * characters from its low 30 bits, and two closing characters each pack the top two bits of a word
 * pair. The path builders prepend "/RSeStorage/" and the kind letter, and is_rsedb_stream_path
 * splits on "/" into at most four parts.
 */
#include "storage/rse/storage_name.hpp"

#include <array>
#include <cstdint>

#include "base/bytes.hpp"

namespace plenwick::rse {

namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz123456";

// Each word gives six 5-bit groups from bits 29..0; its top two bits go
// into one of the two closing characters.
void append_word(std::string& out, std::uint32_t w) {
    for (int shift = 25; shift >= 0; shift -= 5) out.push_back(kAlphabet[(w >> shift) & 31u]);
}

char pair_char(std::uint32_t first, std::uint32_t second) {
    // Example: top bits 2 and 1 give index 4 * 2 + 1 = 9, the character 'j'; the index never
    // exceeds 15.
    return kAlphabet[4u * (first >> 30) + (second >> 30)];
}

bool is_version_folder(std::string_view c) {
    if (c.size() < 2 || c[0] != 'V') return false;
    for (char ch : c.substr(1)) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

}  // namespace

std::string guid_storage_name(const GuidBytes& stored) {
    std::array<std::uint32_t, 4> w{};
    for (std::size_t i = 0; i < 4; ++i) w[i] = load_u32le(stored.data() + 4 * i);
    std::string name;
    // Four words of six characters plus two closing characters make the 26 of kStorageNameLength.
    name.reserve(kStorageNameLength);
    for (std::uint32_t word : w) append_word(name, word);
    name.push_back(pair_char(w[0], w[1]));
    name.push_back(pair_char(w[2], w[3]));
    return name;
}

std::string meta_stream_path(std::string_view storage_name) {
    return std::string(kRseStorage) + "M" + std::string(storage_name);
}

std::string bulk_stream_path(std::string_view storage_name) {
    return std::string(kRseStorage) + "B" + std::string(storage_name);
}

std::string meta_stream_path(const GuidBytes& segment_id) { return meta_stream_path(guid_storage_name(segment_id)); }

std::string bulk_stream_path(const GuidBytes& segment_id) { return bulk_stream_path(guid_storage_name(segment_id)); }

std::string_view segment_storage_name(std::string_view path, char kind) {
    if (!path.starts_with(kRseStorage)) return {};
    path.remove_prefix(kRseStorage.size());
    if (path.size() < 2 || path.front() != kind || path.find('/') != std::string_view::npos) return {};
    return path.substr(1);
}

bool is_rsedb_stream_path(std::string_view path) {
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A fifth part returns false before it is stored. "/RSeStorage/V1/RSeDb" splits into an
        // empty first part, then RSeStorage, V1 and RSeDb.
        if (count == parts.size()) return false;
        parts[count++] = part;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return count == 4 && parts[1] == "RSeStorage" && is_version_folder(parts[2]) && parts[3] == "RSeDb";
}

}  // namespace plenwick::rse
