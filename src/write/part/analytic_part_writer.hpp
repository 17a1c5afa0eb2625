// write_analytic_part: turns a read PartDocument into the bytes of a new part
// document. It checks what only it checks (writer profile, metadata, solid
// budgets), then runs the part writer's steps in their fixed order.
#pragma once

#include <cstddef>

#include "base/bytes.hpp"
#include "write/part/part_document.hpp"
#include "solid/sab/sab_model.hpp"
#include "write/profile/authored_box.hpp"
#include "write/profile/record_encoding.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kAnalyticWriterProfile = "inventor-ipt-rse31-metric-analytic-base-feature-v21";
inline constexpr std::string_view kUnsupportedWriterProfile = "unsupported analytic writer profile";
inline constexpr std::string_view kInvalidMetadata =
    "metadata must be at most 255 UTF-16 units, without NUL; names must be nonempty";
inline constexpr std::string_view kTopologyBudget = "analytic topology/tolerance budget exceeded";
// Returned once the steps that exist have passed and the next one has not
// been built: the RSe streams, the container and the self-read.
inline constexpr std::string_view kWriterStepsPending =
    "analytic part writing stops before the RSe storage: that step is not built yet";
inline constexpr std::string_view kLabelCensusDiffers = "source/result label census differs";

// Everything the writer derives from the specification before the registry.
struct PreparedPart {
    sab::SabModel analytic_model;  // the exact solid of the specification
    ProfileValue filled_profile;   // the profile with this part's graphics records
    std::size_t record_census = 0;
    AuthoredBox box;  // spans the display bounds, named after the metadata
};

// Steps 1 to 3: writer profile, metadata, solid budgets.
Status check_part_document(const PartDocument& document);

// Steps 1 to 8: the checks, the analytic solid, display validation, graphics
// records, record census and the authored box description.
Result<PreparedPart> prepare_analytic_part(const PartDocument& document);

// Steps 9 and 10: the box model and the registry, which moves the filled
// profile in and refers to `part.box`, so `part` must outlive it.
Result<ProfileRegistry> build_part_registry(PreparedPart& part, const GuidSource& draw = draw_guid_v4);

// Steps 11 and 12: the source and result labellings of the analytic model,
// their common census and the document metadata, stored in the registry.
Status complete_part_registry(ProfileRegistry& registry, const PreparedPart& part, const PartDocument& document);

Result<Bytes> write_analytic_part(const PartDocument& document);

}  // namespace plenwick::write
