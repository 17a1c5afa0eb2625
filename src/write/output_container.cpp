/*
 * Builds the bytes of a version-3 compound file from a map of stream paths. The root class
 * identifier is set, then the fixed part storages are created, plus three more storages for the
 * assembly identifier. The streams are added after that, and a final pass zeroes every entry's
 * state bits and times. Because the pass runs after all entries exist, it covers the storages and
 * streams just created.
 */
#include "write/output_container.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "base/hex.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/document_inventory.hpp"

namespace plenwick {

namespace {

constexpr const char* kBadClsid = "invalid GUID text: {}";

// FILETIME counts from 1601-01-01 00:00:00 UTC, so that instant is 0; it is
// written as the number itself rather than through the platform clock, whose
// nanosecond time points do not reach back to 1601 on every platform.
constexpr std::uint64_t kFiletimeOrigin = 0;

constexpr std::array<std::string_view, 3> kDocumentStorages = {
    "/RSeStorage", "/RSeStorage/V1", "/RSeStorage/RSeEmbeddings"};
constexpr std::array<std::string_view, 3> kAssemblyStorages = {
    "/RSeStorage/V1/RSeEmbeddings", "/RSeStorage/RefdFiles", "/RSeStorage/Templates"};

// Paths are collected before any change, so no entry is altered while the walk is still visiting
// entries.
Status clear_states_and_times(cfb::Writer& writer) {
    std::vector<std::string> paths;
    PW_TRY(writer.walk([&](const cfb::Entry& e) -> Status {
        paths.push_back(e.path);
        return Ok{};
    }));
    for (const std::string& path : paths) {
        PW_TRY(writer.set_state_bits(path, 0));
        PW_TRY(writer.set_times(path, kFiletimeOrigin, kFiletimeOrigin));
    }
    return Ok{};
}

}  // namespace

Result<Bytes> write_output_container(OutputStreams streams, std::string_view clsid_text) {
    cfb::Writer writer(cfb::Version::v3);
    auto clsid = parse_guid(clsid_text);
    if (!clsid) return Error(fmt::format(kBadClsid, clsid_text));
    PW_TRY(writer.set_clsid("/", *clsid));
    for (std::string_view storage : kDocumentStorages) PW_TRY(writer.create_storage(storage));
    // The comparison is on the exact text, so an assembly identifier written in upper case still
    // parses but gets only the part storages.
    if (clsid_text == inspect::kAssemblyClsid)
        for (std::string_view storage : kAssemblyStorages) PW_TRY(writer.create_storage(storage));
    PW_TRY(writer.set_clsid("/RSeStorage/V1", *clsid));
    for (auto& [path, bytes] : streams) PW_TRY(writer.create_stream(path, std::move(bytes)));
    PW_TRY(clear_states_and_times(writer));
    return std::move(writer).finish();
}

}  // namespace plenwick
