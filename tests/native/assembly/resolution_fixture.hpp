// Trees of documents for the resolver tests. Each file holds "doc:" and a
// document name; the inspector of these tests returns the document that the
// test registered under that name, with the file's own SHA-256, so the
// resolver's search, loading, budgets and keys run on real files while the
// documents' contents are set directly.
#pragma once

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "assembly/resolution.hpp"
#include "base/digest.hpp"
#include "support/folder_tree.hpp"

namespace plenwick::assembly::fixture {

inline constexpr std::string_view kZeroId = "00000000-0000-0000-0000-000000000000";

inline std::string id_of(int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); }

inline PlacementMatrix translation(double x, double y, double z) {
    PlacementMatrix m = PlacementMatrix::identity();
    m.at(0, 3) = x;
    m.at(1, 3) = y;
    m.at(2, 3) = z;
    return m;
}

inline LoadedDocument part(std::string id) {
    LoadedDocument d;
    d.kind = inspect::DocumentKind::part;
    d.decoded_subset = true;
    d.identity_admitted = true;
    d.document_id = std::move(id);
    return d;
}

inline LoadedDocument assembly(std::string id) {
    LoadedDocument d = part(std::move(id));
    d.kind = inspect::DocumentKind::assembly;
    return d;
}

inline SavedReference reference(std::uint32_t reference_id, std::string path, std::string document_id) {
    return {reference_id, std::move(path), std::move(document_id)};
}

inline PlacedOccurrence occurrence(std::uint32_t occurrence_id, std::uint32_t reference_id,
                                   std::optional<PlacementMatrix> local = PlacementMatrix::identity()) {
    PlacedOccurrence o;
    o.occurrence_id = occurrence_id;
    o.reference_id = reference_id;
    o.name = fmt::format("occurrence {}", occurrence_id);
    o.status = local ? InstanceResolution::resolved : InstanceResolution::unresolved_placement;
    o.suppressed = false;
    o.local_transform_mm = local;
    return o;
}

class DocumentTree {
public:
    testkit::FolderTree files;
    std::map<std::string, LoadedDocument> documents;
    std::vector<std::string> inspected;  // source ids, in the order inspected

    // Writes the file `relative` naming document `name`, padded to `size` bytes.
    std::string put(std::string_view relative, const std::string& name, std::size_t size = 0) {
        std::string bytes = "doc:" + name;
        if (bytes.size() < size) bytes.append(size - bytes.size(), '\n');
        return files.file(relative, bytes);
    }
    std::string put(std::string_view relative, const std::string& name, LoadedDocument document) {
        documents[name] = std::move(document);
        return put(relative, name);
    }

    DocumentInspector inspector() {
        return [this](ByteView bytes, std::string_view source_id, const Limits&) -> Result<LoadedDocument> {
            inspected.emplace_back(source_id);
            std::string_view text = as_chars(bytes);
            text = text.substr(0, text.find('\n'));
            if (!text.starts_with("doc:")) return Error("not a test document");
            auto found = documents.find(std::string(text.substr(4)));
            if (found == documents.end()) return Error("unknown test document");
            LoadedDocument document = found->second;
            document.source_sha256 = sha256_hex(bytes);
            document.json = fmt::format("{{\"name\":\"{}\"}}", found->first);
            return document;
        };
    }

    Result<AssemblyResolution> resolve(const std::string& root, ResolveOptions options = {},
                                       Limits limits = Limits::hard()) {
        return resolve_assembly_with(root, limits, options, inspector());
    }
};

}  // namespace plenwick::assembly::fixture
