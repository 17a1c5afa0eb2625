#include "drawing/revisions.hpp"

#include <unordered_set>

#include "drawing/field_readers.hpp"
#include "drawing/guid_hash.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

// A tag of 0xFFFF announces a payload whose selector gives its width.
inline constexpr std::uint16_t kPayloadTag = 0xFFFF;

}  // namespace

Result<RevisionTable> read_revision_table(ByteView stream, SpanEvidence source, std::uint64_t& work) {
    StructReader r(stream);
    PW_ASSIGN_OR_RETURN(std::uint32_t version, r.read_u32());
    if (version != kRevisionTableVersion) return drawing_error(kUnsupportedRevisionVersion);
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r.read_count(kMaxRevisionEntries));
    PW_TRY(charge_work(work, count));
    RevisionTable table;
    table.entries.reserve(count);
    std::unordered_set<GuidBytes, GuidHash> seen;
    seen.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t start = r.pos();
        RevisionEntry entry;
        PW_ASSIGN_OR_RETURN(entry.revision_id, r.read_guid_bytes());
        if (!seen.insert(entry.revision_id).second) return drawing_error(kDuplicateRevisionIdentity);
        PW_ASSIGN_OR_RETURN(entry.word, r.read_u32());
        PW_ASSIGN_OR_RETURN(entry.tag, r.read_u16());
        if (entry.tag == kPayloadTag) {
            PW_ASSIGN_OR_RETURN(std::uint8_t selector, r.read_u8());
            if (selector > 1) return drawing_error(kUnsupportedRevisionSelector);
            PW_TRY(r.skip_bytes(selector == 0 ? 16 : 8));
        }
        entry.source = source.narrow(source.start_offset + start, source.start_offset + r.pos());
        table.entries.push_back(std::move(entry));
    }
    PW_TRY(r.finish_structure());
    table.source = std::move(source);
    return table;
}

}  // namespace plenwick::drawing
