/*
 * Looks up this system's name for a stored property by FMTID text and identifier in a fixed table.
 * The scan checks the identifier first. The FMTID must match as exact text, so a GUID written with
 * different letter case finds nothing.
 */
#include "storage/property/semantic_names.hpp"

namespace plenwick::property {

namespace {
struct SemanticName {
    std::string_view fmtid;
    std::uint32_t pid;
    std::string_view name;
};

// Identifier 5 of the summary information (keywords) has no name here.
constexpr SemanticName kSemanticNames[] = {
    {kSummaryInformationFmtid, kTitlePid, "title"},
    {kSummaryInformationFmtid, 3, "subject"},
    {kSummaryInformationFmtid, 4, "author"},
    {kSummaryInformationFmtid, 6, "comments"},
    {kDesignTrackingFmtid, kPartNumberPid, "part_number"},
};
}  // namespace

std::optional<std::string_view> semantic_name(std::string_view fmtid, std::uint32_t pid) {
    for (const SemanticName& entry : kSemanticNames) {
        if (entry.pid == pid && entry.fmtid == fmtid) return entry.name;
    }
    return std::nullopt;
}

}  // namespace plenwick::property
