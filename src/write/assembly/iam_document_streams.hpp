// The assembly's streams besides the segments' Meta and bulk streams: the
// segment registry, the database header, the revision table, the document
// attribute table and the Design Tracking Control property set; and the
// whole stream map of a document from its allocation and plan.
#pragma once

#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/assembly/assembly_plan.hpp"
#include "write/output_container.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

inline constexpr std::string_view kUnregisteredIamEndpoint = "unregistered IAM endpoint";
inline constexpr std::string_view kIamStreamCensus = "IAM stream census differs";
inline constexpr std::string_view kUnknownUfrxPolicy = "unknown IAM UFRx field policy";

Result<Bytes> encode_iam_registry(const ProfileValue& tables, const AssemblyPlan& plan);
Result<Bytes> encode_iam_database_header(const AssemblyPlan& plan);
Result<Bytes> encode_iam_revision_table(const AssemblyPlan& plan);
Result<Bytes> encode_iam_tracking_control(const AssemblyPlan& plan);
Result<Bytes> encode_document_flags();
Result<Bytes> encode_iam_ufrx(const ProfileValue& fields, const AssemblyPlan& plan);

// Every stream of the document (23).
Result<OutputStreams> encode_assembly_wire(const ProfileValue& allocation, const AssemblyPlan& plan);

}  // namespace plenwick::write
