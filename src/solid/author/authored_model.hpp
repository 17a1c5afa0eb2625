// What every authored solid shares: the write profile's metadata, the
// entity constructor, and the record names of the kinds an author emits.
#pragma once

#include <cstdint>
#include <string_view>

#include "solid/sab/sab_model.hpp"

namespace plenwick::author {

// Millimetres in, centimetres stored: the model's units scale is 10.
inline constexpr double kModelPerMillimetre = 0.1;
inline constexpr double kUnitsScale = 10;
inline constexpr double kResabs = 0.000001;
inline constexpr double kResnor = 1e-10;

namespace record {
inline constexpr std::string_view kAsmHeader = "asmheader";
inline constexpr std::string_view kBody = "body";
inline constexpr std::string_view kLump = "lump";
inline constexpr std::string_view kShell = "shell";
inline constexpr std::string_view kFace = "face";
inline constexpr std::string_view kLoop = "loop";
inline constexpr std::string_view kCoedge = "coedge";
inline constexpr std::string_view kEdge = "edge";
inline constexpr std::string_view kVertex = "vertex";
inline constexpr std::string_view kPoint = "point";
inline constexpr std::string_view kStraightCurve = "straight-curve";
inline constexpr std::string_view kEllipseCurve = "ellipse-curve";
inline constexpr std::string_view kPlaneSurface = "plane-surface";
inline constexpr std::string_view kConeSurface = "cone-surface";
}  // namespace record

// The convexity every authored edge declares.
inline constexpr std::string_view kUnknownConvexity = "unknown";

// The metadata of an authored model in the write profile, under `format_label`.
sab::SabMetadata authored_metadata(std::string_view format_label);

// Entity `index` with no attribute, no fields and the given semantic ID.
sab::SabEntity authored_entity(std::uint64_t index, std::string_view type_name, std::int64_t semantic_id,
                               sab::SabKind kind);
// Record zero: the "asmheader" holding the version text.
sab::SabEntity authored_asm_header();

// A parameter range unbounded on both sides, and one from 0 to `end`.
inline sab::ParameterRange unbounded_range() { return {}; }
inline sab::ParameterRange range_to(double end) { return {0.0, end}; }

}  // namespace plenwick::author
