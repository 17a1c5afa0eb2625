/*
 * Serializes a SabModel into SAB bytes in one fixed layout. `write_sab` checks the entity count,
 * then drives an `Encoder` through the header, one record per entity, an optional history section
 * and the end marker. Every field goes through an Encoder method that validates it against the
 * profile and the byte budget. The first refusal or overrun sets a sticky fault that turns every
 * later call into a no-op. The bytes are returned only if no fault was recorded, so a failed write
 * never yields partial output.
 */
#include "solid/sab/sab_writer.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string_view>

#include "base/struct_writer.hpp"
#include "solid/sab/overload.hpp"
#include "solid/sab/sab_format.hpp"

namespace plenwick::sab {

namespace {

// This text and the next are the messages `SabWriteError::text` returns for the Budget and Profile
// kinds.
constexpr const char* kBudgetExceeded = "SAB write budget exceeded";
constexpr const char* kOutsideProfile = "field outside the ASM 23200 write profile";
constexpr const char* kKernelVersionTemplate = "ASM {} NT";

// The header's two counts; the flags word follows them.
constexpr std::uint32_t kFirstCount = 0;
// These constants are written verbatim as untagged 32-bit words by `write_header`. The flags word
// is the without-history value plus `kHistoryFlag` when a history section follows.
constexpr std::uint32_t kSecondCount = 2;
constexpr std::uint32_t kFlagsWithoutHistory = 2;
constexpr std::uint32_t kHistoryFlag = 1;

// String and identifier-part lengths are written in a single byte, so 255 is the longest either
// can be.
constexpr std::size_t kMaxShortBytes = 255;

// Triples with any NaN or infinite coordinate are refused rather than written.
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// References and integers are written as 32-bit values. A 64-bit index outside the int32 range
// cannot be stored, so it is refused.
bool fits_i32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Appends elements under the byte budget. An element that would take the
// output past the budget fails the write; since a failed write returns no
// bytes, it may as well be appended first and measured after. The first
// refusal sticks: later elements are ignored, so the first faulty element
// decides the error.
class Encoder {
public:
    explicit Encoder(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}

    // `fault` may only be called when `failed()` is true, since it dereferences the optional.
    bool failed() const { return fault_.has_value(); }
    SabWriteError::Kind fault() const { return *fault_; }
    Bytes take() { return out_.take(); }
    // A profile refusal is a sticky fault like a budget overrun, so the first refused field
    // decides the error kind.
    void refuse() { fail(SabWriteError::Kind::Profile); }

    void signature() {
        if (failed()) return;
        out_.raw(kAsmSignature);
        measure();
    }
    void untagged(std::uint32_t v) {
        if (failed()) return;
        out_.u32(v);
        measure();
    }

    // Each piece between hyphens: 0x0E, length, bytes; the last piece 0x0D.
    void identifier(std::string_view name) {
        if (failed()) return;
        // First pass: every hyphen-separated piece is validated before anything is written. A
        // refused name therefore appends no bytes.
        for (std::size_t start = 0;;) {
            const std::size_t hyphen = name.find('-', start);
            // Pieces must be non-empty ASCII of at most 255 bytes. For example, "a--b" has an
            // empty middle piece and is refused.
            if (!short_ascii(name.substr(start, hyphen == std::string_view::npos ? hyphen : hyphen - start)))
                return refuse();
            if (hyphen == std::string_view::npos) break;
            start = hyphen + 1;
        }
        for (std::size_t start = 0;;) {
            const std::size_t hyphen = name.find('-', start);
            const bool last = hyphen == std::string_view::npos;
            const std::string_view piece = name.substr(start, last ? hyphen : hyphen - start);
            // For "a-b" this writes the leading tag, 1, 'a', then the last tag, 1, 'b'; a name
            // without hyphens is a single last-tagged piece.
            out_.u8(last ? tag::kIdentLast : tag::kIdentLeading).u8(static_cast<std::uint8_t>(piece.size())).raw(piece);
            if (last) break;
            start = hyphen + 1;
        }
        // Measured once after the whole identifier, since a failed write discards all output
        // anyway.
        measure();
    }

    void reference(std::int64_t index) {
        if (failed()) return;
        if (!fits_i32(index)) return refuse();
        out_.u8(tag::kReference).i32(static_cast<std::int32_t>(index));
        measure();
    }
    void integer(std::int32_t v) {
        if (failed()) return;
        out_.u8(tag::kIntWide).i32(v);
        measure();
    }
    void semantic_id(const std::optional<BigInt>& id) {
        // A missing id, or one that `to_i64` cannot represent, becomes nullopt and is refused, the
        // same as an id outside the int32 range.
        const std::optional<std::int64_t> v = id ? id->to_i64() : std::nullopt;
        if (!v || !fits_i32(*v)) return refuse();
        integer(static_cast<std::int32_t>(*v));
    }
    void real(double v) {
        if (failed()) return;
        // A non-finite double is refused, so a NaN or infinity never reaches the output.
        if (!std::isfinite(v)) return refuse();
        out_.u8(tag::kFloat64).f64(v);
        measure();
    }
    void real(const std::optional<double>& v) {
        // A missing value is refused; the profile has no encoding for an absent real.
        if (!v) return refuse();
        real(*v);
    }
    void position(const Vec3& v) { triple(tag::kPosition, v); }
    void vector(const Vec3& v) { triple(tag::kVector, v); }
    void boolean(bool v) {
        if (failed()) return;
        out_.u8(v ? tag::kTrue : tag::kFalse);
        measure();
    }
    void string(std::string_view text) {
        if (failed()) return;
        if (text.size() > kMaxShortBytes) return refuse();
        out_.u8(tag::kString8).u8(static_cast<std::uint8_t>(text.size())).raw(text);
        measure();
    }
    void optional_string(const std::optional<std::string>& text) {
        if (!text) return refuse();
        string(*text);
    }
    // Two bounds; a present bound is 0x0A and a double, an absent one 0x0B.
    void interval(const std::optional<ParameterRange>& range) {
        if (failed()) return;
        // A missing range is refused, but a range with one or both bounds absent is encodable.
        if (!range) return refuse();
        for (const std::optional<double>& bound : {range->start, range->end}) {
            // Both bounds are checked before either is written, so a non-finite end bound leaves
            // no half-written interval.
            if (bound && !std::isfinite(*bound)) return refuse();
        }
        for (const std::optional<double>& bound : {range->start, range->end}) {
            // A present bound is written as the true tag followed by a tagged double; an absent
            // bound is the false tag alone.
            if (bound) out_.u8(tag::kTrue).u8(tag::kFloat64).f64(*bound);
            else out_.u8(tag::kFalse);
        }
        measure();
    }
    void terminator() {
        if (failed()) return;
        out_.u8(tag::kTerminator);
        measure();
    }
    void references(std::initializer_list<std::int64_t> refs) {
        // References are written in list order, and that order is the record's field layout.
        for (std::int64_t r : refs) reference(r);
    }

private:
    static bool short_ascii(std::string_view piece) {
        if (piece.empty() || piece.size() > kMaxShortBytes) return false;
        for (char c : piece) {
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        }
        return true;
    }
    void measure() {
        // The check runs after appending: the output may briefly exceed the budget, but the fault
        // then discards it.
        if (out_.size() > max_bytes_) fail(SabWriteError::Kind::Budget);
    }
    void triple(std::uint8_t tag, const Vec3& v) {
        if (failed()) return;
        if (!finite(v)) return refuse();
        out_.u8(tag).f64(v.x).f64(v.y).f64(v.z);
        measure();
    }
    void fail(SabWriteError::Kind kind) {
        // Only the first fault is kept; later ones never overwrite it.
        if (!fault_) fault_ = kind;
    }

    std::uint64_t max_bytes_;
    StructWriter out_;
    std::optional<SabWriteError::Kind> fault_;
};

// Writes the kind-specific fields of one record, in the exact order each kind's layout expects.
// Reordering a line changes the bytes. Any kind without a case here falls to the catch-all and is
// refused.
void write_kind_fields(Encoder& w, const SabEntity& entity) {
    visit_kind(
        Overload{
            [&](const Raw&) {
                // Only record zero, the "asmheader", may be raw; its one field is the version text.
                if (entity.common.index != 0) return w.refuse();
                // The raw record's only field is the fixed ASM version string, not any content of
                // the model's own record.
                w.string(kWriteAsmVersion);
            },
            [&](const Body& b) { w.references({b.leading, b.lump, b.wire, b.transform}); },
            [&](const Lump& l) { w.references({l.leading, l.next_lump, l.shell, l.body}); },
            [&](const Shell& s) { w.references({s.leading, s.next_shell, s.subshell, s.face, s.wire, s.lump}); },
            [&](const Face& f) {
                // A face is written only when single-sided, so the sidedness boolean is always
                // written as false.
                w.references({f.leading, f.next_face, f.loop, f.shell, f.subshell, f.surface});
                w.boolean(f.sense);
                // A double-sided face would need its containment flag, which the profile never writes.
                if (f.sidedness) return w.refuse();
                w.boolean(f.sidedness);
            },
            [&](const Loop& l) { w.references({l.leading, l.next_loop, l.coedge, l.face}); },
            [&](const Coedge& c) {
                w.references({c.leading, c.next_coedge, c.previous_coedge, c.partner_coedge, c.edge});
                w.boolean(c.sense);
                w.reference(c.loop);
                // The coedge selector is always written as zero.
                w.integer(0);  // the coedge selector
                w.reference(c.pcurve);
            },
            [&](const Edge& e) {
                w.reference(e.leading);
                w.reference(e.start_vertex);
                // Edge parameters are optional in the model. A missing one is refused through the
                // optional `real` overload.
                w.real(e.start_parameter);
                w.reference(e.end_vertex);
                w.real(e.end_parameter);
                w.references({e.coedge, e.curve});
                w.boolean(e.sense);
                // A missing convexity string is refused, and a present one longer than 255 bytes
                // is refused by `string`.
                w.optional_string(e.convexity);
            },
            [&](const Vertex& v) {
                w.references({v.leading, v.edge});
                w.integer(0);
                w.reference(v.point);
            },
            [&](const Point& p) {
                w.reference(p.leading);
                w.position(p.position);
            },
            [&](const StraightCurve& c) {
                w.reference(c.leading);
                w.position(c.root_point);
                w.vector(c.direction);
                // The curve's range goes through `interval`, so the range itself must be present
                // while either bound may be absent.
                w.interval(c.range);
            },
            [&](const EllipseCurve& c) {
                w.reference(c.leading);
                w.position(c.center);
                w.vector(c.normal);
                w.vector(c.major_axis);
                w.real(c.ratio);
                w.interval(c.range);
            },
            [&](const PlaneSurface& s) {
                w.reference(s.leading);
                w.position(s.root_point);
                w.vector(s.normal);
                w.vector(s.u_direction);
                w.boolean(s.reversed);
                w.interval(s.u_range);
                w.interval(s.v_range);
            },
            [&](const ConeSurface& s) {
                // The major radius is derived from the major axis when read, so it is not stored.
                w.reference(s.leading);
                w.position(s.center);
                w.vector(s.normal);
                w.vector(s.major_axis);
                w.real(s.ratio);
                w.interval(s.base_range);
                // The cone's sine and cosine are written as given; the encoder only checks that
                // each is finite.
                w.real(s.sine_angle);
                w.real(s.cosine_angle);
                w.real(s.u_scale);
                w.boolean(s.reversed);
                w.interval(s.u_range);
                w.interval(s.v_range);
            },
            [&](const auto&) { w.refuse(); },
        },
        entity.kind);
}

// The header order is: signature, four untagged words (save version, two counts, flags), three
// strings (product id, kernel version, an empty string), and then the model's units scale, resabs
// and resnor.
void write_header(Encoder& w, const SabMetadata& m, bool write_history) {
    w.signature();
    for (std::uint32_t v : {kWriteSaveVersion, kFirstCount, kSecondCount,
                            kFlagsWithoutHistory + (write_history ? kHistoryFlag : 0)})
        w.untagged(v);
    w.string(kWriteProductId);
    w.string(write_kernel_version());
    w.string(std::string_view{});
    // Each of these metadata values must be present and finite, or the whole write is refused.
    for (const std::optional<double>& v : {m.units_scale, m.resabs, m.resnor}) w.real(v);
}

// Each record is its hyphenated type name, attribute reference, semantic id, kind fields and a
// terminator. The attribute must fit int32 and the semantic id must be present.
void write_record(Encoder& w, const SabEntity& entity) {
    w.identifier(entity.common.type_name);
    w.reference(entity.common.attribute);
    w.semantic_id(entity.common.semantic_id);
    write_kind_fields(w, entity);
    w.terminator();
}

// The history section of a model of `n` entities: one stream, one delta
// state that names every entity after record zero.
void write_history_section(Encoder& w, std::size_t n) {
    // The values written in this section are fixed: only the entity count changes its contents.
    w.identifier(kAsmHistoryBegin);
    w.identifier(kHistoryStream);
    for (std::int32_t v : {1, 1, 0, 19}) w.integer(v);
    w.references({-1, 0, 0, -1});
    w.terminator();
    w.identifier(kDeltaState);
    for (std::int32_t v : {1, 1, 0}) w.integer(v);
    w.references({-1, -1, 0, -1, 0});
    w.boolean(false);
    w.integer(1);
    w.reference(0);
    w.integer(2);
    // For n = 3 this emits two entries, for entities 1 and 2; record zero is never named. The loop
    // stops early once a fault is set, since later calls would be ignored anyway.
    for (std::size_t i = 1; i < n && !w.failed(); ++i) {
        w.integer(1);
        w.reference(-1);
        w.reference(static_cast<std::int64_t>(i));
    }
    for (std::int32_t v : {0, 0, 0}) w.integer(v);
    w.terminator();
    w.identifier(kAsmHistoryEnd);
}

}  // namespace

// Maps each kind to its message. Authoring errors carry their own text.
std::string SabWriteError::text() const {
    switch (kind) {
        case Kind::Authoring: return authoring.text();
        case Kind::Budget: return kBudgetExceeded;
        case Kind::Profile: return kOutsideProfile;
    }
    // Reached only for a kind value outside the enum; it falls back to the profile message.
    return kOutsideProfile;
}

std::string sab_write_error_text(const SabWriteError& error) { return error.text(); }

// The kernel version is built by filling the "ASM {} NT" pattern with the write ASM version.
std::string write_kernel_version() { return fmt::format(kKernelVersionTemplate, kWriteAsmVersion); }

SabWriteResult write_sab(std::uint64_t max_bytes, std::uint64_t max_entities, const SabModel& model,
                         bool write_history) {
    // Two budget failures are caught before any encoding: too many entities, or a byte budget too
    // small to hold even the signature.
    if (model.entities.size() > max_entities || max_bytes < kAsmSignature.size())
        return SabWriteError{SabWriteError::Kind::Budget, {}};
    Encoder w(max_bytes);
    write_header(w, model.metadata, write_history);
    for (const SabEntity& entity : model.entities) {
        // Once a fault is set, the remaining records are skipped, since the encoder would ignore
        // them.
        if (w.failed()) break;
        write_record(w, entity);
    }
    if (write_history) write_history_section(w, model.entities.size());
    // The end marker is always written last, after the records and any history section.
    w.identifier(kAsmEndMarker);
    // A failed write returns only the fault kind; its authoring part is left default-constructed.
    if (w.failed()) return SabWriteError{w.fault(), {}};
    return w.take();
}

}  // namespace plenwick::sab
