// write_analytic_part: turns a read PartDocument into the bytes of a new part
// document. It checks what only it checks (writer profile, metadata, solid
// budgets), then runs the part writer's steps in their fixed order.
#pragma once

#include <cstddef>

#include "base/bytes.hpp"
#include "write/part/part_document.hpp"
#include "solid/sab/sab_model.hpp"
#include "write/part/document_metadata.hpp"
#include "write/profile/authored_box.hpp"
#include "write/profile/record_encoding.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kAnalyticWriterProfile = "inventor-ipt-rse31-metric-analytic-base-feature-v21";
inline constexpr std::string_view kUnsupportedWriterProfile = "unsupported analytic writer profile";
inline constexpr std::string_view kInvalidMetadata =
    "metadata must be at most 255 UTF-16 units, without NUL; names must be nonempty";
inline constexpr std::string_view kTopologyBudget = "analytic topology/tolerance budget exceeded";
inline constexpr std::string_view kLabelCensusDiffers = "source/result label census differs";
inline constexpr std::string_view kDocumentBudget = "IPT byte budget exceeded";
inline constexpr std::string_view kSelfReadFailed = "analytic self-read failed";
inline constexpr std::string_view kSelfReadCensusDiffers = "analytic self-read census differs";
inline constexpr std::string_view kSelfReadSource = "authored-analytic";
inline constexpr std::uint64_t kMaxDocumentBytes = 134217728;
inline constexpr std::size_t kSelfReadSegments = 8;

// The writer's two outside inputs: fresh GUIDs and the wall clock. Given the
// same of both, two writes of one specification give the same bytes.
struct WriterSources {
    GuidSource draw = draw_guid_v4;
    WallClock clock = system_wall_clock;
};

// Everything the writer derives from the specification before the registry.
struct PreparedPart {
    sab::SabModel analytic_model;  // the exact solid of the specification
    ProfileValue filled_profile;   // the profile with this part's graphics records
    std::size_t record_census = 0;
    AuthoredBox box;  // spans the display bounds, named after the metadata
};

// Checks the writer profile, the metadata texts and the solid's topology and
// tolerance budgets.
Status check_part_document(const PartDocument& document);

// Runs those checks, authors the exact solid, validates the display against
// it, fills the profile's graphics records, counts them and describes the box
// that spans the display bounds.
Result<PreparedPart> prepare_analytic_part(const PartDocument& document);

// Authors the box model and builds the registry, which moves the filled
// profile in and refers to `part.box`, so `part` must outlive it.
Result<ProfileRegistry> build_part_registry(PreparedPart& part, const GuidSource& draw = draw_guid_v4);

// Stores in the registry the source and result labellings of the analytic
// model, their common census and the document metadata.
Status complete_part_registry(ProfileRegistry& registry, const PreparedPart& part, const PartDocument& document);

// Checks finished document bytes: the size budget, the read as Python `read`
// makes it, and the census of the part framing against the `record_census`
// records the filled profile held.
Status check_written_part(ByteView document, std::size_t record_census);

Result<Bytes> write_analytic_part(const PartDocument& document, const WriterSources& sources = {});

}  // namespace plenwick::write
