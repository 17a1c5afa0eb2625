// One OLE property-set stream ([MS-OLEPS] PropertySetStream): the header and
// section table are checked strictly (one error text for the whole stream);
// each section is then read on its own and yields one PropertySet.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/result.hpp"
#include "storage/property/budget.hpp"
#include "storage/property/property_set.hpp"

namespace plenwick::property {

// The stream's first u16.
inline constexpr std::uint16_t kByteOrderMark = 0xFFFE;

// The sets of the stream in section-table order, or the stream's one error
// text; on failure nothing was appended and the budget is untouched.
// `stream_path` is the compound-file path ("/" separators, leading "/").
Result<std::vector<PropertySet>> read_property_set_stream(ByteView stream, const SharedText& source_id,
                                                          std::string_view stream_path, PropertyBudget& budget,
                                                          std::vector<Diagnostic>& diagnostics);

// True when some span ends after the next one begins; spans are sorted by
// start and touching spans do not count.
bool check_sections_disjoint(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& sorted_spans);

// "nested_storage" for a stream inside a sub-storage, else "document_storage".
StorageScope storage_scope_of(std::string_view stream_path);

}  // namespace plenwick::property
