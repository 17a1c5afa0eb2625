// write_analytic_part: turns a read PartDocument into the bytes of a new part
// document. It checks what only it checks (writer profile, metadata, solid
// budgets), then runs the part writer's steps in their fixed order.
#pragma once

#include <cstddef>

#include "base/bytes.hpp"
#include "write/part/part_document.hpp"
#include "write/profile/authored_box.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

inline constexpr std::string_view kAnalyticWriterProfile = "inventor-ipt-rse31-metric-analytic-base-feature-v21";
inline constexpr std::string_view kUnsupportedWriterProfile = "unsupported analytic writer profile";
inline constexpr std::string_view kInvalidMetadata =
    "metadata must be at most 255 UTF-16 units, without NUL; names must be nonempty";
inline constexpr std::string_view kTopologyBudget = "analytic topology/tolerance budget exceeded";
// Returned once the steps that exist have passed and the next one has not
// been built: solid and box authoring, kernel labels, the RSe streams and the
// self-read.
inline constexpr std::string_view kWriterStepsPending =
    "analytic part writing stops before solid authoring: that step is not built yet";

// Everything the writer derives from the specification before the box model
// and the registry exist.
struct PreparedPart {
    ProfileValue filled_profile;  // the profile with this part's graphics records
    std::size_t record_census = 0;
    AuthoredBox box;  // spans the display bounds, named after the metadata
};

// Steps 1 to 3: writer profile, metadata, solid budgets.
Status check_part_document(const PartDocument& document);

// Steps 1 to 8 that exist: the checks, display validation, graphics records,
// record census and the authored box description.
Result<PreparedPart> prepare_analytic_part(const PartDocument& document);

Result<Bytes> write_analytic_part(const PartDocument& document);

}  // namespace plenwick::write
