#include "solid/sab/sab_reader.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "solid/sab/asm_spline.hpp"
#include "solid/sab/entity_schema.hpp"
#include "solid/sab/record_names.hpp"
#include "solid/sab/sab_header.hpp"
#include "solid/sab/sab_token.hpp"

namespace plenwick::sab {

namespace {

constexpr std::uint64_t kLeastRecordBytes = 10;

constexpr const char* kInputLimit = "input exceeds byte limit";
constexpr const char* kEmptyDomain = "source domain must not be empty";
constexpr const char* kRecordLimit = "record limit exceeded";
constexpr const char* kDepthLimit = "subtype depth limit exceeded";
constexpr const char* kUnmatchedClose = "unmatched subtype close";
constexpr const char* kEndsInsideSubtype = "record ends inside subtype";
constexpr const char* kMissingField = "missing entity field";
constexpr const char* kExpectedReference = "expected reference";
constexpr const char* kExpectedInteger = "expected integer";
constexpr const char* kHistoryWithoutFlag = "history without header flag";
constexpr const char* kMissingEndMarker = "missing end marker";
constexpr const char* kDataAfterEnd = "data after end marker";
constexpr const char* kExpectedAsmHeader = "expected asmheader record zero";

constexpr const char* kCodeSubtypeUnsupported = "sab.geometry_subtype_unsupported";
constexpr const char* kCodeSchemaUnsupported = "sab.entity_schema_unsupported";
constexpr const char* kCodeHistoryOpaque = "sab.history_opaque";
constexpr const char* kCodeRawEntities = "sab.raw_entities";
constexpr const char* kSubtypeUnsupported = "{}: {}; source subtype/chart/topology is not qualified";
constexpr const char* kNoNamedSubtype = "no named subtype";
constexpr const char* kHistoryOpaque = "History suffix retained; only the preceding solved record table is decoded";
constexpr const char* kRawEntities = "{} records retained without semantic decoding";
constexpr const char* kFormatLabel = "sab/{}/{}-byte";

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::ranges::find(names, name) != names.end();
}

// What the reader keeps of a token until its record is whole, no larger than
// the value it becomes: its kind and its value, an integer, a number, or the
// bytes of the input the value is made of (a string's text; the whole token,
// tag included, for one kept as stored bytes).
struct KeptToken {
    TokenKind kind = TokenKind::Marker;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::int64_t integer = 0;
    double number = 0;

    KeptToken(const SabToken& t, ByteView data)
        : kind(t.kind), start(t.start), size(t.end - t.start), integer(t.integer), number(t.numbers[0]) {
        if (kind == TokenKind::String) {
            start = static_cast<std::uint64_t>(as_bytes(t.text).data() - data.data());
            size = t.text.size();
        }
    }
};

// Appends the kept value of a token, as the entity model holds it.
void keep_value(std::vector<SabFieldValue>& values, const KeptToken& t, ByteView data) {
    const ByteView bytes = data.subspan(t.start, t.size);
    switch (t.kind) {
        case TokenKind::Integer: values.emplace_back(field::Integer{BigInt(t.integer)}); return;
        case TokenKind::Double: values.emplace_back(field::Float{t.number}); return;
        case TokenKind::String: values.emplace_back(std::in_place_type<field::Text>, std::string(as_chars(bytes))); return;
        case TokenKind::Reference: values.emplace_back(field::Reference{t.integer}); return;
        default:
            // Filled in its place: a copy of bytes just written would wait on those writes.
            std::get<field::Bytes>(values.emplace_back(std::in_place_type<field::Bytes>)).assign(bytes);
            return;
    }
}

std::string first_text_of(const EntityCommon& common) {
    for (const SabFieldValue& v : common.fields) {
        if (const auto* t = std::get_if<field::Text>(&v)) return *t->value;
    }
    return kNoNamedSubtype;
}

// The ASM spline reader first; the entity schemas when its pattern does not
// apply. Either writes `kind` in place.
SchemaResult decode_kind(const EntityCommon& c, std::int64_t save_version, SabKind& kind) {
    SchemaOutcome spline = read_asm_spline_surface(c, save_version);
    if (auto* decoded = std::get_if<SabKind>(&spline)) {
        kind = std::move(*decoded);
        return Decoded{};
    }
    if (auto* failure = std::get_if<SchemaFailure>(&spline)) return std::move(*failure);
    return decode_entity_schema_into(c, kind);
}

class Reader {
public:
    // `input` is the shared buffer that `data` views, or empty: then the
    // records are copied once into a buffer of their own.
    Reader(ByteView data, SharedBytes input, SharedText domain, const SabLimits& limits)
        : data_(data), domain_(std::move(domain)), limits_(limits), tokens_(limits.max_tokens),
          input_(std::move(input)) {}

    SabResult<SabFile> run();

private:
    // The outcome of the record walk: where reading stopped, for the final checks.
    struct WalkEnd {
        std::uint64_t final_position = 0;
    };

    SabResult<WalkEnd> walk_records();
    SabResult<std::uint64_t> read_record_tokens(std::uint64_t p);
    std::optional<SabError> common_values_error(std::uint64_t start) const;
    void add_entity(std::uint64_t start, std::uint64_t end);
    void classify(SabEntity& entity, std::uint64_t start);
    SabResult<WalkEnd> open_history(std::uint64_t start, std::uint64_t identifier_end);
    SabResult<WalkEnd> close_at_end_marker(std::uint64_t p);
    SabMetadata metadata() const;
    std::size_t table_room() const;
    std::optional<SabModelError> model_error() const;
    SourceSpan span(std::uint64_t start, std::uint64_t end) const { return SourceSpan{domain_, start, end}; }
    SabError error(std::string message, std::uint64_t offset) const { return SabError{std::move(message), offset}; }

    ByteView data_;
    SharedText domain_;
    const SabLimits& limits_;
    TokenBudget tokens_;
    SabHeader header_;
    SharedBytes input_;  // the input, shared; every record's raw bytes are slices of it
    RecordIdentifier id_;                // the current record's identifier, its buffer reused
    std::vector<KeptToken> record_;      // the current record's kept tokens, reused across records
    std::vector<SabEntity> entities_;
    ReferenceRange references_;  // of every entity in entities_
    std::vector<SabDiagnostic> diagnostics_;
    std::uint64_t raw_count_ = 0;
    std::optional<SourceSpan> history_;
};

// Reads the tokens of one record into record_ and returns the position past
// its terminator. The values are made from them once the record is known to
// be whole, straight into its entity's field list.
SabResult<std::uint64_t> Reader::read_record_tokens(std::uint64_t p) {
    record_.clear();
    std::uint64_t depth = 0;
    SabToken t;
    SabError failure;
    for (;;) {
        if (!tokens_.next(data_, p, header_.integer_width, limits_.max_string_bytes, t, failure)) return failure;
        p = t.end;
        if (t.tag == tag::kTerminator) {
            if (depth > 0) return error(kEndsInsideSubtype, t.start);
            return p;
        }
        if (t.tag == tag::kSubtypeOpen && ++depth > limits_.max_subtype_depth) return error(kDepthLimit, t.start);
        if (t.tag == tag::kSubtypeClose) {
            if (depth == 0) return error(kUnmatchedClose, t.start);
            --depth;
        }
        record_.emplace_back(t, data_);
    }
}

// The first two values are the attribute reference and the semantic entity ID.
std::optional<SabError> Reader::common_values_error(std::uint64_t start) const {
    if (record_.empty()) return error(kMissingField, start);
    if (record_[0].kind != TokenKind::Reference) return error(kExpectedReference, start);
    if (record_.size() < 2) return error(kMissingField, start);
    if (record_[1].kind != TokenKind::Integer) return error(kExpectedInteger, start);
    return std::nullopt;
}

// Builds the record's entity in place at the end of the table.
void Reader::add_entity(std::uint64_t start, std::uint64_t end) {
    SabEntity& entity = entities_.emplace_back();
    EntityCommon& c = entity.common;
    c.index = entities_.size() - 1;
    c.type_name = id_.type_name;
    c.attribute = record_[0].integer;
    c.semantic_id = BigInt(record_[1].integer);
    c.fields.reserve(record_.size() - 2);
    for (auto t = record_.begin() + 2; t != record_.end(); ++t) keep_value(c.fields, *t, data_);
    c.source_span = span(start, end);
    c.raw_bytes = input_.slice(start, end - start);
    classify(entity, start);
    references_.add(entity);
}

void Reader::classify(SabEntity& entity, std::uint64_t start) {
    const EntityCommon& c = entity.common;
    const SchemaResult outcome = decode_kind(c, header_.save_version, entity.kind);
    if (std::holds_alternative<Decoded>(outcome)) return;
    if (const auto* failure = std::get_if<SchemaFailure>(&outcome)) {
        diagnostics_.push_back(
            SabDiagnostic{kCodeSchemaUnsupported, error(failure->message, start).text(), c.index, c.source_span});
        return;
    }
    ++raw_count_;
    if (is_one_of(c.type_name, kGeometryWithoutSchema)) {
        diagnostics_.push_back(SabDiagnostic{kCodeSubtypeUnsupported,
                                             fmt::format(kSubtypeUnsupported, c.type_name, first_text_of(c)),
                                             c.index, c.source_span});
    }
}

SabResult<Reader::WalkEnd> Reader::open_history(std::uint64_t start, std::uint64_t identifier_end) {
    if (!header_.has_history_flag()) return error(kHistoryWithoutFlag, start);
    if (!references_.inside(entities_.size())) {
        if (auto outside = find_reference_outside(entities_, entities_.size())) return error(outside->text(), start);
    }
    const std::uint64_t end = data_.size();
    EntityCommon c;
    c.index = entities_.size();
    c.type_name = std::string(kOpaqueHistoryRecord);
    c.source_span = span(start, end);
    c.raw_bytes = input_.slice(start, end - start);
    diagnostics_.push_back(SabDiagnostic{kCodeHistoryOpaque, kHistoryOpaque, c.index, c.source_span});
    history_ = c.source_span;
    entities_.push_back(SabEntity{std::move(c), Raw{}});
    return WalkEnd{identifier_end};
}

SabResult<Reader::WalkEnd> Reader::close_at_end_marker(std::uint64_t p) {
    if (p < data_.size() && data_[p] == tag::kTerminator) ++p;
    if (p != data_.size()) return error(kDataAfterEnd, p);
    return WalkEnd{p};
}

SabResult<Reader::WalkEnd> Reader::walk_records() {
    std::uint64_t p = header_.header_end;
    while (p < data_.size()) {
        const std::uint64_t start = p;
        SabError failure;
        if (!read_record_identifier(data_, p, limits_.max_string_bytes, id_, failure)) return failure;
        p = id_.end;
        if (is_one_of(id_.type_name, kEndMarkers)) return close_at_end_marker(p);
        if (entities_.size() >= limits_.max_records) return error(kRecordLimit, start);
        if (is_one_of(id_.type_name, kHistoryMarkers)) return open_history(start, id_.end);
        PW_ASSIGN_OR_RETURN(p, read_record_tokens(p));
        if (auto failure = common_values_error(start)) return std::move(*failure);
        add_entity(start, p);
    }
    return error(kMissingEndMarker, data_.size());
}

// Room for every record the input can hold, so that the table is never moved
// while it grows (a move would hold the old and the new table at once), and
// for little more: each record takes at least ten bytes and ends in a
// terminator byte, the history record aside, and the record budget caps both
// counts. A table much larger than its records is a block the allocator maps
// fresh from the system on every read, whose every page then faults when it
// is first written.
std::size_t Reader::table_room() const {
    const ByteView records = data_.subspan(header_.header_end);
    const std::uint64_t by_length = records.size() / kLeastRecordBytes + 1;
    const std::uint64_t by_terminators = count_byte(records, tag::kTerminator) + 1;
    return static_cast<std::size_t>(std::min({by_length, by_terminators, limits_.max_records}));
}

// Each entity is numbered by its position and spanned inside the input as it
// is read, so only references and diagnostics can break the model's
// invariants. The table is walked again only when a reference fell outside,
// to name the first one in table order.
std::optional<SabModelError> Reader::model_error() const {
    if (!references_.inside(entities_.size())) return check_sab_model(entities_, diagnostics_);
    return check_sab_diagnostics(diagnostics_, entities_.size());
}

SabMetadata Reader::metadata() const {
    SabMetadata m;
    m.units_scale = header_.units_scale;
    m.resabs = header_.resabs;
    m.resnor = header_.resnor;
    m.container = header_.family == SabFamily::Acis ? SabContainer::Sab : SabContainer::AsmSab;
    m.save_version = BigInt(header_.save_version);
    m.product_id = header_.product_id;
    m.kernel_version = header_.kernel_version;
    m.date = header_.date;
    m.format_label = fmt::format(kFormatLabel, header_.save_version, header_.integer_width);
    return m;
}

SabResult<SabFile> Reader::run() {
    if (data_.size() > limits_.max_input_bytes) return error(kInputLimit, 0);
    if (domain_.empty()) return error(kEmptyDomain, 0);
    PW_ASSIGN_OR_RETURN(header_, read_sab_header(data_, limits_.max_string_bytes, tokens_));
    // No shared buffer was given (an empty one never views non-empty data).
    if (input_.size() != data_.size()) input_ = SharedBytes(plenwick::Bytes(data_.begin(), data_.end()));
    entities_.reserve(table_room());
    PW_ASSIGN_OR_RETURN(WalkEnd end, walk_records());
    if (entities_.empty() || entities_.front().common.type_name != kAsmHeaderRecord)
        return error(kExpectedAsmHeader, header_.header_end);
    if (raw_count_ > 0)
        diagnostics_.push_back(SabDiagnostic{kCodeRawEntities, fmt::format(kRawEntities, raw_count_), {}, {}});
    if (auto invalid = model_error()) return error(invalid->text(), end.final_position);
    return SabFile{SabModel{metadata(), std::move(entities_), std::move(diagnostics_)}, header_, history_};
}

}  // namespace

SabResult<SabFile> read_sab(ByteView data, std::string_view source_domain, const SabLimits& limits) {
    return read_sab(data, SharedText(std::string(source_domain)), limits);
}

SabResult<SabFile> read_sab(ByteView data, const SharedText& source_domain, const SabLimits& limits) {
    return Reader(data, SharedBytes(), source_domain, limits).run();
}

SabResult<SabFile> read_sab(const SharedBytes& data, const SharedText& source_domain, const SabLimits& limits) {
    return Reader(data.view(), data, source_domain, limits).run();
}

}  // namespace plenwick::sab
