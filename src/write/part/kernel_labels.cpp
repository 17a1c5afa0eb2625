/*
 * Produces the labelled SAB of an analytic solid by editing the bytes of a freshly written SAB.
 * The solid library writes the model, which is read back to get entity spans. Faces and seam edges
 * and vertices then receive label numbers. Each labelled entity and the single body get their null
 * attribute reference pointed at a new custom attribute record appended after the entities. The
 * header flag changes from 2 to 3, and a history section and the end marker close the stream. The
 * result is read back again to check its attribute count.
 */
#include "write/part/kernel_labels.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "part/kernel_observation.hpp"
#include "solid/author/profile_write.hpp"
#include "solid/sab/sab_format.hpp"
#include "solid/sab/sab_reader.hpp"
#include "solid/sab/sab_writer.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {
namespace {

// Output limits: 16 MiB of bytes and 32768 entities, counting the added records.
constexpr std::uint64_t kMaxLabelledBytes = 16777216;
constexpr std::uint64_t kMaxLabelledEntities = 32768;
// The header's u32 flag word starts at byte 27. The fresh stream must hold 2 there; the labelled
// stream gets 3.
constexpr std::size_t kHeaderFlagsOffset = 27;
constexpr std::uint32_t kFreshFlags = 2;
constexpr std::uint32_t kLabelledFlags = 3;
constexpr std::string_view kFreshDomain = "fresh-analytic";
constexpr std::string_view kLabelledDomain = "labelled-analytic";
// The integers a generation tag carries around its label, and those of the body's quality record.
constexpr std::initializer_list<std::int32_t> kTagHead = {1, 44, 1, 13, -1};
constexpr std::initializer_list<std::int32_t> kTagTail = {0, 132};
constexpr std::initializer_list<std::int32_t> kQualityWords = {1, 44, 1};

template <class T>
bool holds(const sab::SabEntity& e) {
    return sab::kind_is<T>(e.kind);
}

// Encodes a type name exactly as records begin, so it can be byte-compared with a record's start,
// and its length gives the offset of the attribute reference.
Bytes identifier_bytes(std::string_view name) {
    StructWriter w;
    put_sab_identifier(w, name);
    return w.take();
}

bool ends_with(ByteView data, ByteView tail) {
    return data.size() >= tail.size() && std::equal(tail.begin(), tail.end(), data.end() - tail.size());
}

// For the body, `label` is empty and the record holds the entity quality string. Otherwise it
// holds a generation tag whose label sits between kTagHead and kTagTail.
void put_label_record(StructWriter& out, std::int32_t owner, std::optional<std::int32_t> label) {
    put_sab_identifier(out, part::kCustomAttributeType);
    put_sab_ref(out, -1);  // no attribute of its own
    put_sab_int(out, -1);
    put_sab_refs(out, {-1, -1, owner});  // next and previous attribute, owner
    if (label) {
        put_sab_short_string(out, kGenerationTag);
        put_sab_ints(out, kTagHead);
        put_sab_int(out, *label);
        put_sab_ints(out, kTagTail);
    } else {
        put_sab_short_string(out, kEntityQuality);
        put_sab_ints(out, kQualityWords);
    }
    out.u8(sab::tag::kTerminator);
}

// Guards the conversion of entity indices into SAB references; any value above 2147483647 fails.
Result<std::int32_t> narrow_i32(std::uint64_t v) {
    if (v > 2147483647u) return Error(std::string(kOutOfRangeConversion));
    return static_cast<std::int32_t>(v);
}

// Label numbers by entity index: faces in entity order, then the seam edges'
// vertices, then the seam edges (both in ascending entity index).
Result<std::map<std::uint64_t, std::int32_t>> label_numbers(const sab::SabModel& fresh, const author::Solid& solid) {
    std::vector<std::uint64_t> faces;
    std::vector<std::uint64_t> edges;
    for (std::uint64_t i = 0; i < fresh.entities.size(); ++i) {
        if (holds<sab::Face>(fresh.entities[i])) faces.push_back(i);
        if (holds<sab::Edge>(fresh.entities[i])) edges.push_back(i);
    }
    if (faces.size() != solid.faces.size() || edges.size() != solid.edges.size())
        return Error(std::string(kFreshTopologyCensus));

    std::set<std::uint64_t> seam_edges;
    std::set<std::uint64_t> seam_vertices;
    for (const author::Face& face : solid.faces) {
        std::map<std::uint64_t, int> uses;
        for (const author::EdgeLoop& loop : face.loops)
            for (const author::EdgeUse& use : loop) ++uses[use.edge];
        for (const auto& [edge, count] : uses) {
            // Edge numbers beyond the fresh edge list are skipped rather than treated as an error.
            if (count != 2 || edge >= edges.size()) continue;
            const auto& e = std::get<sab::Edge>(fresh.entities[edges[edge]].kind);
            // Negative vertex references cannot become indices, so they fail here instead.
            if (e.start_vertex < 0 || e.end_vertex < 0) return Error(std::string(kOutOfRangeConversion));
            seam_edges.insert(edges[edge]);
            seam_vertices.insert(static_cast<std::uint64_t>(e.start_vertex));
            seam_vertices.insert(static_cast<std::uint64_t>(e.end_vertex));
        }
    }
    std::map<std::uint64_t, std::int32_t> labels;
    std::int32_t next = 1;
    for (std::uint64_t f : faces) labels.emplace(f, next++);
    // Sets keep indices sorted and unique, so a vertex shared by two seam edges receives one
    // label.
    for (std::uint64_t v : seam_vertices) labels.emplace(v, next++);
    for (std::uint64_t e : seam_edges) labels.emplace(e, next++);
    return labels;
}

}  // namespace

void put_sab_int(StructWriter& out, std::int32_t v) { out.u8(sab::tag::kIntWide).i32(v); }
void put_sab_ref(StructWriter& out, std::int32_t v) { out.u8(sab::tag::kReference).i32(v); }
void put_sab_ints(StructWriter& out, std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) put_sab_int(out, v);
}
void put_sab_refs(StructWriter& out, std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) put_sab_ref(out, v);
}

// Splits at every hyphen. For example, "a-b-c" is written as leading "a", leading "b" and last
// "c", each as a tag byte, a length byte and the raw bytes. A name with no hyphen is a single last
// piece.
void put_sab_identifier(StructWriter& out, std::string_view name) {
    for (std::size_t start = 0;;) {
        const std::size_t hyphen = name.find('-', start);
        const bool last = hyphen == std::string_view::npos;
        const std::string_view piece = name.substr(start, last ? std::string_view::npos : hyphen - start);
        out.u8(last ? sab::tag::kIdentLast : sab::tag::kIdentLeading).u8(static_cast<std::uint8_t>(piece.size()));
        out.raw(piece);
        if (last) return;
        start = hyphen + 1;
    }
}

void put_sab_short_string(StructWriter& out, std::string_view text) {
    out.u8(sab::tag::kString8).u8(static_cast<std::uint8_t>(text.size())).raw(text);
}

// The source pass uses p = 2 and r = 1 and writes one delta state. The result pass uses p = 3 and
// r = b and adds a second delta state. The first delta state lists entity indices 1..entities-1,
// so 10 entities give 9 entries.
void write_history_section(StructWriter& out, std::uint64_t entities, LabelPass pass, std::int32_t b) {
    const bool result = pass == LabelPass::result;
    const std::int32_t p = result ? 3 : 2;
    const std::int32_t r = result ? b : 1;
    put_sab_identifier(out, sab::kAsmHistoryBegin);
    put_sab_identifier(out, sab::kHistoryStream);
    put_sab_ints(out, {p, p, 0, r});
    put_sab_refs(out, {-1, 0, r, -1});
    out.u8(sab::tag::kTerminator);

    put_sab_identifier(out, sab::kDeltaState);
    put_sab_ints(out, {p, 1, 0});
    put_sab_refs(out, {-1, r, 0, -1, 0});
    out.u8(sab::tag::kFalse);
    put_sab_int(out, 1);
    put_sab_ref(out, 0);
    put_sab_int(out, result ? 2 : 0);
    for (std::uint64_t i = 1; i < entities; ++i) {
        put_sab_int(out, 1);
        put_sab_refs(out, {-1, static_cast<std::int32_t>(i)});
    }
    put_sab_ints(out, {0, 0, 0});
    out.u8(sab::tag::kTerminator);

    if (result) {
        put_sab_identifier(out, sab::kDeltaState);
        put_sab_ints(out, {2, 1, 0});
        put_sab_refs(out, {0, -1, 1, -1, 0});
        out.u8(sab::tag::kFalse);
        put_sab_ints(out, {0, 0});
        out.u8(sab::tag::kTerminator);
    }
    put_sab_identifier(out, sab::kAsmHistoryEnd);
}

// Used on the read-back labelled stream to count the body's record and the generation tags
// together.
std::uint64_t count_custom_attributes(std::span<const sab::SabEntity> entities) {
    return static_cast<std::uint64_t>(std::count_if(entities.begin(), entities.end(), [](const sab::SabEntity& e) {
        return e.common.type_name == part::kCustomAttributeType;
    }));
}

Result<LabelledSab> label_analytic_sab(const sab::SabModel& model, const author::Solid& solid, LabelPass pass) {
    // Everything in the output except the attribute references, the flag word and the appended
    // tail comes unchanged from this stream.
    auto written = author::write_analytic_sab(sab::SabWriteOptions::analytic(), model, false);
    if (!written) return Error(sab::sab_write_error_text(written.error()));
    const Bytes fresh_bytes = std::move(written).value();
    const ByteView fresh_view(fresh_bytes);
    // Reading the stream back supplies each entity's source span, which the byte splice depends
    // on.
    auto read = sab::read_sab(fresh_view, kFreshDomain, sab::SabLimits::self_read());
    if (!read) return read.error().to_error();
    const sab::SabModel& fresh = read->model;

    PW_ASSIGN_OR_RETURN(auto labels, label_numbers(fresh, solid));
    std::uint64_t bodies = 0;
    for (const sab::SabEntity& e : fresh.entities) bodies += holds<sab::Body>(e) ? 1 : 0;
    // One record per label plus the body's quality record. The entity budget counts both the old
    // entities and the new records.
    const std::uint64_t records = labels.size() + 1;
    if (bodies != 1 || fresh.entities.size() + records > kMaxLabelledEntities)
        return Error(std::string(kFreshBodyBudget));

    Bytes spliced(fresh_bytes);
    StructWriter label_records;
    std::uint64_t made = 0;
    // Records are numbered after the last fresh entity in the order they are made, so the k-th
    // record gets index entities + k. The labelled entity becomes that record's owner.
    for (std::uint64_t i = 0; i < fresh.entities.size(); ++i) {
        const sab::SabEntity& entity = fresh.entities[i];
        // Every fresh entity, labelled or not, must have a null attribute, because the splice
        // assumes -1 in that slot.
        if (entity.common.attribute != -1) return Error(std::string(kFreshHasAttributes));
        const auto label = labels.find(i);
        const bool body = holds<sab::Body>(entity);
        if (label == labels.end() && !body) continue;
        const auto& span = entity.common.source_span;
        if (!span || span->end > fresh_bytes.size() || span->start > span->end)
            return Error(std::string(kFreshSpanAbsent));
        const Bytes name = identifier_bytes(entity.common.type_name);
        const std::size_t reference = span->start + name.size();
        const ByteView record = fresh_view.subspan(span->start, span->end - span->start);
        // The record must start with its type name followed by a reference token holding
        // 0xFFFFFFFF. Its four value bytes are then overwritten in place, low byte first, so the
        // record keeps its length and the spans of later entities stay valid.
        if (record.size() < name.size() + 5 || !std::equal(name.begin(), name.end(), record.begin()) ||
            record[name.size()] != sab::tag::kReference || load_u32le(record.data() + name.size() + 1) != 0xFFFFFFFFu)
            return Error(std::string(kFreshAttributeFraming));
        PW_ASSIGN_OR_RETURN(std::int32_t attribute, narrow_i32(fresh.entities.size() + made));
        PW_ASSIGN_OR_RETURN(std::int32_t owner, narrow_i32(i));
        for (int k = 0; k < 4; ++k)
            spliced[reference + 1 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(attribute) >> (8 * k));
        put_label_record(label_records, owner, body ? std::nullopt : std::optional<std::int32_t>(label->second));
        ++made;
    }

    const Bytes end_marker = identifier_bytes(sab::kAsmEndMarker);
    // The end marker must be the last bytes, the signature must open the stream and the flag word
    // must still read 2; otherwise the fixed offsets used below would not hold.
    if (!ends_with(fresh_view, ByteView(end_marker)) || fresh_bytes.size() < kHeaderFlagsOffset + 4 ||
        !std::equal(sab::kAsmSignature.begin(), sab::kAsmSignature.end(), fresh_bytes.begin()) ||
        load_u32le(fresh_view.data() + kHeaderFlagsOffset) != kFreshFlags)
        return Error(std::string(kFreshSabFraming));

    // Order: drop the end marker, set the flag to 3, append the label records, then the history
    // section, then the end marker again. The history section's entity count includes the new
    // records.
    spliced.resize(spliced.size() - end_marker.size());
    for (int k = 0; k < 4; ++k) spliced[kHeaderFlagsOffset + k] = static_cast<std::uint8_t>(kLabelledFlags >> (8 * k));
    StructWriter out;
    out.raw(ByteView(spliced)).raw(ByteView(label_records.bytes()));
    write_history_section(out, fresh.entities.size() + made, pass,
                          static_cast<std::int32_t>(solid.edges.size() + solid.faces.size() + 1));
    out.raw(ByteView(end_marker));
    if (out.size() > kMaxLabelledBytes) return Error(std::string(kLabelledByteBudget));

    Bytes labelled = out.take();
    // census excludes the body's quality record, so the read-back stream must hold exactly census
    // + 1 custom attributes.
    auto back = sab::read_sab(ByteView(labelled), kLabelledDomain, sab::SabLimits::self_read());
    if (!back) return back.error().to_error();
    const std::uint32_t census = static_cast<std::uint32_t>(labels.size());
    if (count_custom_attributes(back->model.entities) != std::uint64_t{census} + 1)
        return Error(std::string(kLabelledCensus));
    return LabelledSab{std::move(labelled), census};
}

}  // namespace plenwick::write
