/*
 * Writes an analytic part document and then reads it back. First the document is checked and
 * prepared: its B-rep, the validated display, the filled graphics profile and its record count,
 * and a box from the display bounds. The registry is then built from the box and the profile, and
 * completed with the two labelled SAB passes and the metadata. It is written to RSe streams and
 * packed into the part compound file, and the re-read's segment count and record total must match
 * what preparation counted. The first error at any step stops the write.
 */
#include "write/part/analytic_part_writer.hpp"

#include <cmath>

#include "base/limits.hpp"
#include "base/text.hpp"
#include "inspect/document_inventory.hpp"
#include "inspect/read_document.hpp"
#include "part/geometry_inventory.hpp"
#include "solid/author/analytic_author.hpp"
#include "solid/author/box_author.hpp"
#include "write/part/display_validation.hpp"
#include "write/part/graphics_records.hpp"
#include "write/part/kernel_labels.hpp"
#include "write/part/rse_storage_writer.hpp"

namespace plenwick::write {
namespace {

constexpr std::size_t kMaxMetadataUnits = 255;
constexpr std::size_t kMaxFacesAndEdges = 512;
constexpr std::size_t kMaxVertices = 4096;
constexpr double kMaxTolerance = 0.00001;

// Text is refused when it is required and empty, when it holds a NUL byte, or when it runs past
// 255 UTF-16 units; title and part number are the fields allowed to be empty.
bool valid_text(const std::string& text, bool nonempty) {
    if (nonempty && text.empty()) return false;
    if (text.find('\0') != std::string::npos) return false;
    return utf16_length(text) <= kMaxMetadataUnits;
}

}  // namespace

Status check_part_document(const PartDocument& document) {
    if (document.profile != kAnalyticWriterProfile) return Error(std::string(kUnsupportedWriterProfile));
    const Metadata& m = document.metadata;
    const bool names_ok = valid_text(m.document_name, true) && valid_text(m.feature_name, true) &&
                          valid_text(m.body_name, true) && valid_text(m.title, false) &&
                          valid_text(m.part_number, false);
    if (!names_ok) return Error(std::string(kInvalidMetadata));
    const Solid& s = document.solid;
    const double tolerance = s.tolerance_mm;
    // Faces and edges must both be present, their sum at most 512, and the tolerance must lie in
    // (0, 0.00001]; the bounds are written as negated comparisons, so a NaN would fail them as
    // well.
    if (s.faces.empty() || s.edges.empty() || s.faces.size() + s.edges.size() > kMaxFacesAndEdges ||
        s.vertices_mm.size() > kMaxVertices || !std::isfinite(tolerance) || !(tolerance > 0) ||
        !(tolerance <= kMaxTolerance))
        return Error(std::string(kTopologyBudget));
    return Ok{};
}

Result<PreparedPart> prepare_analytic_part(const PartDocument& document) {
    PW_TRY(check_part_document(document));
    PreparedPart part;
    auto analytic = author::author_analytic_brep(document.solid);
    if (!analytic) return Error(analytic.error().text());
    part.analytic_model = std::move(analytic).value();
    PW_TRY(validate_display(document.display, document.solid));
    PW_ASSIGN_OR_RETURN(part.filled_profile, write_part_graphics(document.solid, document.display));
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* records, profile_array(part.filled_profile, "records"));
    // The census is taken before build_part_registry moves filled_profile away, and
    // check_written_part later compares the read-back record total with it.
    part.record_census = records->size();
    const Bounds& b = document.display.bounds_mm;
    // The display bounds are the lower corner followed by the upper corner: bounds {0,0,0,10,20,5}
    // give a box of size {10,20,5} at origin {0,0,0}.
    part.box = new_authored_box({b[3] - b[0], b[4] - b[1], b[5] - b[2]}, {b[0], b[1], b[2]});
    part.box.document_name = document.metadata.document_name;
    part.box.feature_name = document.metadata.feature_name;
    part.box.body_name = document.metadata.body_name;
    return part;
}

Result<ProfileRegistry> build_part_registry(PreparedPart& part, const GuidSource& draw) {
    auto box = author::author_box(part.box.size, part.box.origin);
    if (!box) return Error(box.error().text());
    // filled_profile is moved into the registry, so the prepared part's profile must not be used
    // afterwards.
    return build_profile_registry(std::move(part.filled_profile), part.box, std::move(box->model), draw);
}

Status complete_part_registry(ProfileRegistry& registry, const PreparedPart& part, const PartDocument& document) {
    PW_ASSIGN_OR_RETURN(LabelledSab source, label_analytic_sab(part.analytic_model, document.solid, LabelPass::source));
    PW_ASSIGN_OR_RETURN(LabelledSab result, label_analytic_sab(part.analytic_model, document.solid, LabelPass::result));
    // No input fails here today (both passes count one labelling); kept so that a
    // labelling change that breaks the pairing fails the write with its own text.
    if (source.census != result.census) return Error(std::string(kLabelCensusDiffers));
    registry.label_census = {true, source.census};
    registry.labelled_sab.emplace(std::move(source.bytes), std::move(result.bytes));
    registry.document_metadata.emplace(document.metadata.title, document.metadata.part_number);
    return Ok{};
}

Status check_written_part(ByteView document, std::size_t record_census) {
    // The size is bounded before the read, so an oversized result is refused without being parsed.
    if (document.size() > kMaxDocumentBytes) return Error(std::string(kDocumentBudget));
    const Limits limits = Limits::hard();
    PW_ASSIGN_OR_RETURN(inspect::DocumentReadResult read,
                        inspect::read_document(document, kSelfReadSource, limits, true, true, inspect::SelectionRequest{}));
    if (read.kind != inspect::DocumentKind::part || !read.model) return Error(std::string(kSelfReadFailed));
    PW_ASSIGN_OR_RETURN(part::PartGeometryInventory inventory,
                        part::inventory_part_geometry(document, kSelfReadSource, limits));
    // Records are summed over all segments, so the check covers the total and the segment count,
    // not each segment's share.
    std::size_t observed = 0;
    for (const part::SegmentFraming& segment : inventory.segments) observed += segment.records.size();
    if (inventory.segments.size() != kSelfReadSegments || observed != record_census)
        return Error(std::string(kSelfReadCensusDiffers));
    return Ok{};
}

Result<Bytes> write_analytic_part(const PartDocument& document, const WriterSources& sources) {
    PW_ASSIGN_OR_RETURN(PreparedPart part, prepare_analytic_part(document));
    PW_ASSIGN_OR_RETURN(ProfileRegistry registry, build_part_registry(part, sources.draw));
    PW_TRY(complete_part_registry(registry, part, document));
    PW_ASSIGN_OR_RETURN(OutputStreams streams, write_rse_storage(registry, sources.clock));
    PW_ASSIGN_OR_RETURN(Bytes bytes, write_output_container(std::move(streams), inspect::kPartClsid));
    PW_TRY(check_written_part(ByteView(bytes), part.record_census));
    return bytes;
}

}  // namespace plenwick::write
