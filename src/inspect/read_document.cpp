#include "inspect/read_document.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "base/hex.hpp"
#include "storage/rse/storage_name.hpp"

namespace plenwick::inspect {

namespace {

// Every stream in walk order, refusing a directory that lists more than
// `max_streams` streams before the whole directory is seen.
Result<std::vector<StreamEntry>> list_streams(const cfb::CompoundFile& file, std::uint64_t max_streams) {
    std::vector<StreamEntry> streams;
    PW_TRY(file.walk([&](const cfb::Entry& entry) -> Status {
        if (entry.type == cfb::EntryType::stream) {
            std::string path = entry.path;
            std::replace(path.begin(), path.end(), '\\', '/');
            streams.push_back({std::move(path), entry.size});
        }
        if (streams.size() > max_streams) return Error("CFB stream count limit exceeded");
        return Ok{};
    }));
    return streams;
}

bool lists_registry(const std::vector<StreamEntry>& streams) {
    return std::any_of(streams.begin(), streams.end(),
                       [](const StreamEntry& s) { return s.path == rse::kSegmentRegistryPath; });
}

}  // namespace

Result<AdmittedDocument> admit_document(ByteView data, std::string_view source_id, const Limits& limits) {
    PW_TRY(validate_limits(limits));
    if (source_id.empty()) return Error("source identifier is empty");
    if (data.size() > limits.max_file_bytes) return Error("file byte limit exceeded");
    auto opened = cfb::CompoundFile::open(data, cfb::OpenMode::permissive);
    if (!opened) return Error(fmt::format("CFB: {}", opened.error_text()));
    auto file = std::make_shared<const cfb::CompoundFile>(std::move(*opened));
    std::string root_clsid = format_guid(file->root_clsid());
    PW_ASSIGN_OR_RETURN(std::vector<StreamEntry> streams, list_streams(*file, limits.max_streams));
    if (!lists_registry(streams) && !kind_of_root_clsid(root_clsid))
        return Error("CFB has no Inventor segment registry");

    InventoryOutcome inventory = inventory_document(*file, source_id, root_clsid, streams, limits);
    AdmittedDocument admitted;
    DocumentReadResult& result = admitted.result;
    result.source_id = std::string(source_id);
    result.root_clsid = std::move(root_clsid);
    result.kind = inventory.inventory.identification.kind;
    result.streams = std::move(streams);
    result.document = std::move(inventory.inventory);
    admitted.file = std::move(file);
    admitted.registry = std::move(inventory.registry);
    return admitted;
}

Result<DocumentReadResult> inspect_document(ByteView data, std::string_view source_id, const Limits& limits) {
    PW_ASSIGN_OR_RETURN(AdmittedDocument admitted, admit_document(data, source_id, limits));
    return std::move(admitted.result);
}

}  // namespace plenwick::inspect
