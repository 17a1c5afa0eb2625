// Shared steps of the part framing tests: building a framed part and taking
// its inventory, and looking up segments, records and observations.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "part/geometry_inventory.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/part_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::part {

// Takes the inventory under the fixed identifier "part.ipt". A refused call is recorded as a test
// failure, and the caller continues with a default-constructed inventory.
inline PartGeometryInventory inventory_of(const Bytes& doc, const Limits& limits = Limits::hard()) {
    auto inv = inventory_part_geometry(doc, "part.ipt", limits);
    if (!inv.ok()) ADD_FAILURE() << inv.error_text();
    return inv.ok() ? std::move(inv).value() : PartGeometryInventory{};
}

inline PartGeometryInventory inventory_of(const testkit::part::FramedPartLayout& layout) {
    return inventory_of(testkit::part::build_framed_part(layout));
}

// Meta and bulk stream paths come from the GUID that the testkit derives from a one-byte seed.
inline std::string meta_path_of(std::uint8_t seed) {
    return rse::meta_stream_path(testkit::rse::guid_from_seed(seed));
}
inline std::string bulk_path_of(std::uint8_t seed) {
    return rse::bulk_stream_path(testkit::rse::guid_from_seed(seed));
}

// Throws instead of returning null, so a missing observation ends the test with the name that was
// looked up.
inline const WireObservation& observation(const std::vector<WireObservation>& list, std::string_view name) {
    const WireObservation* o = find_observation(list, name);
    if (o == nullptr) throw std::runtime_error("no observation " + std::string(name));
    return *o;
}

// Searches only the unframed streams. has_entry searches the document's full entry list instead.
inline bool lists_stream(const PartGeometryInventory& inv, std::string_view path) {
    for (const auto& s : inv.unframed_streams) {
        if (s.stream.view() == path) return true;
    }
    return false;
}

inline bool has_entry(const PartGeometryInventory& inv, std::string_view path) {
    for (const auto& e : inv.entries) {
        if (e.path == path) return true;
    }
    return false;
}

}  // namespace plenwick::part
