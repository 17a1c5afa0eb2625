/*
 * Turns a TreeDocument, or its JSON form, into file bytes. A part becomes a part document whose
 * only extra stream is a /UFRxDoc carrying the given document ID. An assembly becomes an
 * AssemblyLayout whose /UFRxDoc lists each reference, with the number of occurrences that point to
 * it, and each occurrence, and every occurrence gets one identity record and one placement record
 * keyed by its ID. GUID texts are parsed while building, and unparseable text throws.
 */
#include "support/assembly_tree.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "assembly/stream_span.hpp"
#include "base/hex.hpp"
#include "base/text.hpp"
#include "support/assembly_builder.hpp"

namespace plenwick::testkit::assembly {
namespace {

// Throws on bad text, so a broken fixture fails instead of writing an empty or default GUID.
GuidBytes guid_of(const std::string& text) {
    const auto guid = parse_guid(text);
    if (!guid) throw std::invalid_argument("not a GUID text: " + text);
    return *guid;
}

}  // namespace

Bytes build_tree_document(const TreeDocument& layout) {
    if (!layout.assembly) {
        DocumentLayout part = part_with_ufrx();
        ufrx::UfrxLayout identity = ufrx::part_ufrx();
        identity.document_id = guid_of(layout.document_id);
        // part_with_ufrx already holds a /UFRxDoc with the default identity. It is removed first
        // so the path is not written twice.
        part.extra_streams.clear();
        part.extra_streams.emplace_back(std::string(plenwick::assembly::kUfrxStreamPath), ufrx::build_ufrx(identity));
        return build_document(part);
    }
    AssemblyLayout doc;
    // Starting from zero occurrences and clearing the references leaves only what the layout
    // lists.
    doc.ufrx = ufrx::assembly_ufrx(0);
    doc.ufrx.document_id = guid_of(layout.document_id);
    doc.ufrx.references.clear();
    std::map<std::uint32_t, std::uint32_t> uses;
    // Counts the occurrences per reference ID before any reference is written. A reference with no
    // occurrences gets 0 through the map's default. If two references share an ID, both get the
    // full count.
    for (const TreeOccurrence& o : layout.occurrences) ++uses[o.reference_id];
    for (const TreeReference& r : layout.references) {
        ufrx::ReferenceLayout ref;
        ref.path = r.saved_path;
        ref.document_id = guid_of(r.document_id);
        ref.reference_id = r.reference_id;
        ref.occurrence_count = uses[r.reference_id];
        doc.ufrx.references.push_back(std::move(ref));
    }
    for (const TreeOccurrence& o : layout.occurrences) {
        ufrx::OccurrenceLayout occurrence;
        occurrence.reference_id = o.reference_id;
        occurrence.occurrence_id = o.occurrence_id;
        const std::string digits = std::to_string(o.occurrence_id);
        // The title is "Item:" followed by the decimal ID, so occurrence 12 gets u"Item:12". The
        // digits are ASCII, so widening each char gives the right UTF-16 unit.
        occurrence.title = u"Item:" + std::u16string(digits.begin(), digits.end());
        doc.ufrx.occurrences.push_back(std::move(occurrence));
        IdentityRecordLayout identity;
        identity.occurrence_id = o.occurrence_id;
        // Sets the ordinal key equal to the occurrence ID, as placed_assembly does.
        identity.ordinal_key = o.occurrence_id;
        doc.identities.push_back(identity);
        PlacementRecordLayout placement;
        placement.occurrence_id = o.occurrence_id;
        // The masks and stored doubles are derived from this matrix later, when compact_transform
        // encodes the record.
        placement.transform.matrix = o.transform_cm;
        doc.placements.push_back(std::move(placement));
    }
    return build_assembly(doc);
}

Bytes build_tree_document_json(std::string_view json) {
    // Malformed JSON, a missing document_id or a value of the wrong type throws through the
    // nlohmann accessors. Missing optional members fall back to the defaults passed to value().
    const auto j = nlohmann::json::parse(json);
    TreeDocument layout;
    layout.assembly = j.value("assembly", false);
    layout.document_id = j.at("document_id").get<std::string>();
    for (const auto& r : j.value("references", nlohmann::json::array())) {
        TreeReference ref;
        const auto path = utf8_to_utf16(r.at("saved_path").get<std::string>());
        // The saved path is stored as UTF-16, so text that is not valid UTF-8 is rejected here.
        if (!path) throw std::invalid_argument("saved_path is not UTF-8");
        ref.saved_path = *path;
        ref.document_id = r.at("document_id").get<std::string>();
        ref.reference_id = r.value("reference_id", 1u);
        layout.references.push_back(std::move(ref));
    }
    for (const auto& o : j.value("occurrences", nlohmann::json::array())) {
        TreeOccurrence occ;
        occ.occurrence_id = o.value("occurrence_id", 1u);
        occ.reference_id = o.value("reference_id", 1u);
        if (o.contains("transform_cm")) {
            const auto& values = o.at("transform_cm");
            // A transform, when present, must have exactly 16 entries, copied in order into
            // values[0..15]. A non-numeric entry throws from get<double>.
            if (values.size() != 16) throw std::invalid_argument("transform_cm needs 16 numbers");
            for (std::size_t i = 0; i < 16; ++i) occ.transform_cm.values[i] = values[i].get<double>();
        }
        layout.occurrences.push_back(occ);
    }
    return build_tree_document(layout);
}

}  // namespace plenwick::testkit::assembly
