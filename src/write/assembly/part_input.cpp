/*
 * Checks that an input part document is laid out the way the single-solid part writer lays it out,
 * so an assembly can reference it. The file name is checked first. One admission of the compound
 * file then feeds the assembly inspection (kind, identity status, schema, save-version major).
 * When the binding is wanted, the same admission also feeds the full read: one body, a database
 * header that starts with the document identity, the tracking-control set, cleanly framed
 * segments, the revision census, the display name and the body bounds. prepare_part_input runs
 * both stages on one admission, while check_part_input and check_single_solid_profile each run one
 * stage.
 */
#include "write/assembly/part_input.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "assembly/assembly_inspection.hpp"
#include "assembly/ufrx_decoder.hpp"
#include "base/digest.hpp"
#include "base/guid.hpp"
#include "base/limits.hpp"
#include "base/text.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/read_document.hpp"
#include "part/geometry_inventory.hpp"
#include "part/record_layouts.hpp"
#include "solid/sab/sab_entity.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"
#include "write/profile/part_profile.hpp"

namespace plenwick::write {
namespace {

constexpr std::size_t kMaxPathUnits = 240;
constexpr std::uint64_t kMaxPartBytes = 134217728;
constexpr std::uint64_t kMaxProfiledPartBytes = 67108864;
constexpr std::uint8_t kDatabaseMajor = 31;
constexpr std::uint64_t kDatabaseReadLimit = 1024;
constexpr std::size_t kDatabaseBytes = 56;
constexpr std::size_t kTrackingControlProperties = 5;
constexpr std::size_t kRevisionCount = 565;
constexpr std::uint32_t kLastRevisionWord = 2113;
constexpr double kBoundsLimit = 100000.0;
constexpr std::string_view kBodyBoundsClass = "128aaf24-465e-df32-e3f0-509dc05b0cca";
constexpr std::string_view kDcSegment = "PmDCSegment";
constexpr std::string_view kResultSegment = "PmResultSegment";
constexpr std::array<std::string_view, 8> kSingleSolidSegments{
    "PmDCSegment",       "PmGraphicsSegment", "PmBrowserSegment", "PmAppSegment",
    "NBNotebookSegment", "PmResultSegment",   "PmBRepSegment",    "DesignViewSegment"};

// Every profile mismatch below shares this one error text, so a caller learns that the part is
// outside the profile but not which check refused it.
Error outside_profile() { return Error(std::string(kPartOutsideProfile)); }

// Scans the raw UTF-8 bytes: "a\x07b" is refused at the 0x07 byte and "a\xC2\x85" at the C2 85
// pair, while a C2 that is the last byte has no following byte and is not counted.
bool is_control_byte_sequence(std::string_view name) {
    // C0 controls and DEL are single bytes; C1 controls are U+0080..U+009F, UTF-8 C2 80..C2 9F.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b <= 0x1F || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// Only ASCII letters change, so every byte of a multi-byte UTF-8 sequence is left as it is;
// `upper` picks the direction.
std::string ascii_case(std::string_view s, bool upper) {
    std::string out(s);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The stem is the component up to its first dot, upper-cased in ASCII, so "con.ipt", "Nul.txt.ipt"
// and "lpt3.x" are all refused. Besides the four three-letter names, COM and LPT are refused when
// followed by one digit 1 to 9 or by one of the three listed two-byte sequences beginning C2.
bool reserved_device_stem(std::string_view component) {
    const std::string stem = ascii_case(component.substr(0, component.find('.')), true);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    const std::string_view s = stem;
    if (s.size() == 4 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] >= '1' && s[3] <= '9') return true;
    if (s.size() == 5 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] == '\xC2' &&
        (s[4] == '\xB9' || s[4] == '\xB2' || s[4] == '\xB3'))
        return true;
    return false;
}

// Returns the set only when exactly one property set has the tracking-control stream; none and a
// duplicate both give null, which the caller treats as outside the profile.
const property::PropertySet* tracking_control(const inspect::DocumentReadResult& read) {
    const property::PropertySet* found = nullptr;
    for (const property::PropertySet& set : read.document.property_sets) {
        if (set.stream != property::kTrackingControlPath) continue;
        if (found) return nullptr;
        found = &set;
    }
    return found;
}

// The set must be decoded and hold exactly five properties, none with pid 18 or 21. Every pid 14
// must be the text "1", and there must be exactly one such property, so two pid-14 properties of
// "1" fail just as a pid 14 of "0" does.
Status check_tracking_control(const inspect::DocumentReadResult& read) {
    const property::PropertySet* set = tracking_control(read);
    if (!set || set->status != property::SetStatus::decoded || set->properties.size() != kTrackingControlProperties)
        return outside_profile();
    std::size_t ones = 0;
    for (const property::Property& p : set->properties) {
        if (p.pid == 18 || p.pid == 21) return outside_profile();
        if (p.pid != 14) continue;
        const property::TextValue* text = p.value ? p.value->as<property::TextValue>() : nullptr;
        if (!text || text->value != "1") return outside_profile();
        ++ones;
    }
    if (ones != 1) return outside_profile();
    return Ok{};
}

// `file` is the compound file the part was admitted through.
Status check_database_header(const cfb::CompoundFile& file, const AuthoredPart& part) {
    // The header stream is read with a 1024-byte cap and must be exactly 56 bytes long, its
    // leading bytes equal to the document identity parsed back into stored GUID bytes.
    PW_ASSIGN_OR_RETURN(Bytes header, read_stream_limited(file, rse::kDatabaseHeaderPath, kDatabaseReadLimit));
    PW_ASSIGN_OR_RETURN(GuidBytes identity, parse_profile_guid(part.document_id));
    if (header.size() != kDatabaseBytes || !std::equal(identity.begin(), identity.end(), header.begin()))
        return outside_profile();
    return Ok{};
}

// A diagnostic at any level refuses the part, whether it sits on the inventory, on a segment or on
// a single record.
bool framed_cleanly(const part::PartGeometryInventory& inventory) {
    if (!inventory.diagnostics.empty()) return false;
    for (const part::SegmentFraming& s : inventory.segments) {
        if (!s.diagnostics.empty()) return false;
        for (const part::PartRecordFraming& r : s.records)
            if (!r.diagnostics.empty()) return false;
    }
    return true;
}

// Returns the first segment of that name; the callers never meet duplicates, because the binding
// first proves the eight segment names distinct.
const part::SegmentFraming* first_segment(const part::PartGeometryInventory& inventory, std::string_view name) {
    auto it = std::ranges::find_if(inventory.segments, [&](const auto& s) { return s.name == name; });
    return it == inventory.segments.end() ? nullptr : &*it;
}

// The one record of `class_id` in the segment, or null.
const part::PartRecordFraming* single_record(const part::SegmentFraming* segment, std::string_view class_id) {
    // A null segment, no matching record or two matching records all give null.
    if (!segment) return nullptr;
    const part::PartRecordFraming* found = nullptr;
    for (const part::PartRecordFraming& r : segment->records) {
        if (r.class_id != class_id) continue;
        if (found) return nullptr;
        found = &r;
    }
    return found;
}

// Takes the first document_name field holding text in the document record of the DC segment; that
// name must pass check_iam_name, and a record with no such field is outside the profile.
Result<std::string> display_name_of(const part::PartGeometryInventory& inventory) {
    const part::PartRecordFraming* record =
        single_record(first_segment(inventory, kDcSegment), part::kDocumentRecordClass);
    if (!record) return outside_profile();
    for (const part::WireObservation& field : record->observed_fields) {
        if (field.name != "document_name" || !field.value.is_text()) continue;
        PW_TRY(check_iam_name(field.value.text()));
        return field.value.text();
    }
    return outside_profile();
}

// Re-encodes the body-bounds record from the part recipe, taking the six
// bounds from the stored bytes; everything else must match byte for byte.
Result<std::array<double, 6>> body_bounds_of(const part::PartRecordFraming& stored) {
    // The recipe record is the first one owned by the result segment with the body-bounds class;
    // if the profile has none, the part is refused before any bytes are compared.
    PW_ASSIGN_OR_RETURN(ProfileValue profile, load_part_profile());
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* records, profile_array(profile, "records"));
    const ProfileValue* recipe_record = nullptr;
    for (const ProfileValue& r : *records) {
        const ProfileValue* owner = profile_member(r, "owner");
        const ProfileValue* cls = profile_member(r, "class");
        if (owner && cls && *owner == kResultSegment && *cls == kBodyBoundsClass) {
            recipe_record = &r;
            break;
        }
    }
    if (!recipe_record) return outside_profile();
    const ProfileValue* recipe = profile_member(*recipe_record, "recipe");
    // A missing recipe member makes the fields lookup run on this default value instead of
    // dereferencing null.
    static const ProfileValue kNull;
    PW_ASSIGN_OR_RETURN(const ProfileValue::array_t* fields, profile_array(recipe ? *recipe : kNull, "fields"));

    const Bytes& payload = stored.payload;
    // The bounds start at zero, so a coordinate that no field names stays 0.0 and is judged as
    // such by check_bounds.
    std::array<double, 6> bounds{};
    StructWriter buffer;
    // Each field is encoded into buffer in recipe order, so buffer.size() before a field is that
    // field's offset in a payload the recipe would reproduce.
    for (const ProfileValue& field : *fields) {
        PW_ASSIGN_OR_RETURN(std::string_view policy, profile_text(field, "policy"));
        ProfileValue value;
        if (policy == "fixed") {
            const ProfileValue* v = profile_member(field, "value");
            if (v) value = *v;
        } else if (policy == "assigned_key") {
            // The assigned key is re-encoded as 1, so the stored record must carry the encoding of
            // key 1 for the final comparison to succeed.
            value = std::uint64_t{1};
        } else if (policy == "body-bounds") {
            PW_ASSIGN_OR_RETURN(std::uint32_t coordinate, profile_member_u32(field, "coordinate"));
            // A bounds field takes its value from the stored payload at the offset the buffer has
            // reached. For example, if the fields before it encoded 24 bytes, the bound is the
            // little-endian double in payload bytes 24 to 31. Testing size < at first keeps the
            // subtraction from wrapping, and a coordinate outside 0..5 is refused.
            const std::size_t at = buffer.size();
            if (coordinate >= bounds.size() || payload.size() < at || payload.size() - at < 8) return outside_profile();
            const double bound = load_f64le(payload.data() + at);
            if (!std::isfinite(bound)) return outside_profile();
            bounds[coordinate] = bound;
            value = bound;
        } else {
            // An unknown policy asks for data this check cannot rebuild, so the part is refused.
            return outside_profile();
        }
        PW_ASSIGN_OR_RETURN(std::string_view kind, profile_text(field, "kind"));
        PW_TRY(encode_typed_field(buffer, kind, value));
    }
    // Any differing byte refuses the part, including a trailing byte the recipe does not produce;
    // only the bound values are taken from the stored record.
    if (buffer.bytes() != payload) return outside_profile();
    return bounds;
}

// The first three values are the lower corner and the last three the upper. Each must be finite
// and at most 100000 in magnitude, and each lower value must be strictly below its upper:
// {0,0,0,10,5,2} passes, while {0,0,0,0,5,2} fails because 0 < 0 is false on the first axis.
Status check_bounds(const std::array<double, 6>& b) {
    for (double v : b)
        if (!std::isfinite(v) || std::fabs(v) > kBoundsLimit) return outside_profile();
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (!(b[axis] < b[axis + 3])) return outside_profile();
    return Ok{};
}

// A checked part and the admission its checks went through, which the
// single-solid binding goes on with instead of opening the document again.
struct AdmittedPart {
    AuthoredPart part;
    inspect::AdmittedDocument admitted;
};

// The name check and the size window (non-empty, at most kMaxPartBytes) come before admission, so
// a refused name or size never opens the compound file. The identities are stored as format_guid
// renders them, the hash and byte count come from the exact input, and display name and bounds
// stay unset.
Result<AdmittedPart> admit_part_input(std::string_view filename, ByteView document) {
    PW_TRY(check_part_filename(filename));
    if (document.empty() || document.size() > kMaxPartBytes) return Error(std::string(kPartBytesOutsideLimit));
    // The admission of the assembly inspection: its failure text is the inspection's.
    PW_ASSIGN_OR_RETURN(inspect::AdmittedDocument admitted,
                        inspect::admit_document(document, "assembly-part-input", Limits::hard()));
    const assembly::AssemblyInspection inspection =
        assembly::inspect_admitted_assembly(admitted, document, Limits::hard());
    const assembly::UfrxDocument& ufrx = inspection.ufrx;
    // All of these conditions report the one identity-profile error. The document must be a part
    // whose identity-only decoding uses the expected schema, whose save version carries
    // kDatabaseMajor in its third element, and whose inspection has no diagnostic.
    if (inspection.kind != inspect::DocumentKind::part || ufrx.status != assembly::UfrxStatus::identity_only ||
        ufrx.schema != assembly::kUfrxProfileSchema || !ufrx.save_version ||
        (*ufrx.save_version)[2] != kDatabaseMajor || !inspection.diagnostics.empty())
        return Error(std::string(kPartIdentityProfile));
    AuthoredPart part;
    part.relative_path = std::string(filename);
    PW_ASSIGN_OR_RETURN(part.document_id, parse_part_identity(ufrx.document_id));
    PW_ASSIGN_OR_RETURN(part.database_revision_id, parse_part_identity(ufrx.database_revision_id));
    part.sha256 = sha256_hex(document);
    part.bytes = document.size();
    return AdmittedPart{std::move(part), std::move(admitted)};
}

Status check_binding_preconditions(ByteView document, const AuthoredPart& part) {
    // The binding needs the tighter profiled size limit and a document whose database revision
    // identity equals its document identity, compared as the formatted identity strings.
    if (document.size() > kMaxProfiledPartBytes || part.document_id != part.database_revision_id)
        return outside_profile();
    return Ok{};
}

// check_single_solid_profile after its preconditions, on the part's admission.
Result<SingleSolidBinding> bind_single_solid(ByteView document, const AuthoredPart& part,
                                             inspect::AdmittedDocument admitted) {
    // The file handle is copied out before admitted is moved into the read, because
    // check_database_header and the inventory still need the compound file afterwards.
    const std::shared_ptr<const cfb::CompoundFile> file = admitted.file;
    const inspect::DocumentReadResult read =
        inspect::read_admitted_document(std::move(admitted), document, Limits::hard(), true, true, {});
    if (read.kind != inspect::DocumentKind::part || !read.diagnostics.empty() || !read.model) return outside_profile();
    // Exactly one entity of the read model must be a body; zero bodies and two bodies both fail.
    const auto bodies = std::ranges::count_if(
        read.model->entities, [](const sab::SabEntity& e) { return std::holds_alternative<sab::Body>(e.kind); });
    if (bodies != 1) return outside_profile();

    const auto& databases = read.document.databases;
    // There must be exactly one database entry, at the header path and with the expected schema,
    // before its raw bytes are checked.
    if (databases.size() != 1 || databases.front().stream != rse::kDatabaseHeaderPath ||
        databases.front().schema != inspect::kDatabaseSchema)
        return outside_profile();
    PW_TRY(check_database_header(*file, part));
    PW_TRY(check_tracking_control(read));

    PW_ASSIGN_OR_RETURN(part::PartGeometryInventory inventory,
                        part::inventory_read_part(document, read, *file, Limits::hard()));
    // Every segment must frame without a finding: a part whose segment streams
    // do not read is not the part the writer wrote.
    if (!framed_cleanly(inventory)) return outside_profile();
    // Eight segments whose names form exactly the eight expected names prove that each name
    // appears once, which first_segment relies on; a repeated name shrinks the set and fails.
    std::set<std::string_view> names;
    for (const part::SegmentFraming& s : inventory.segments) names.insert(s.name);
    if (inventory.segments.size() != kSingleSolidSegments.size() ||
        !std::ranges::equal(names, std::set<std::string_view>(kSingleSolidSegments.begin(), kSingleSolidSegments.end())))
        return outside_profile();

    // An empty revision list fails on the count before back() is reached, since the conditions
    // short-circuit in this order.
    if (inventory.revisions.size() != kRevisionCount || inventory.revisions.back().revision_id != part.document_id ||
        inventory.revisions.back().revision_word != kLastRevisionWord)
        return outside_profile();

    SingleSolidBinding binding;
    // The display name and the bounds are the only data the binding returns; every other check
    // here only decides acceptance.
    PW_ASSIGN_OR_RETURN(binding.display_name, display_name_of(inventory));
    const part::PartRecordFraming* bounds_record =
        single_record(first_segment(inventory, kResultSegment), kBodyBoundsClass);
    if (!bounds_record) return outside_profile();
    PW_ASSIGN_OR_RETURN(binding.bounds_cm, body_bounds_of(*bounds_record));
    PW_TRY(check_bounds(binding.bounds_cm));

    const auto& carrier = read.carrier;
    // An absent carrier is refused before any of its members is read; the scale is compared as an
    // exact double.
    if (!carrier || carrier->header_scale != 10.0 || carrier->delta_state != 3 ||
        carrier->segment_major != kDatabaseMajor)
        return outside_profile();
    return binding;
}

}  // namespace

// For example, "sub/Part.IPT" passes, since the suffix test runs on the lower-cased name and the
// slash separates two components. "sub//part.ipt" and "/part.ipt" fail as ambiguous through an
// empty component, while "a\\b.ipt" and "c:part.ipt" fail as not portable. The length is counted
// in UTF-16 units, at most 240.
Status check_part_filename(std::string_view filename) {
    const Error not_portable{std::string(kPartPathNotPortable)};
    if (filename.empty() || utf16_length(filename) > kMaxPathUnits) return not_portable;
    if (is_control_byte_sequence(filename) || filename.find_first_of("\\:<>\"|?*") != std::string_view::npos)
        return not_portable;
    if (!ascii_case(filename, false).ends_with(".ipt")) return not_portable;
    std::size_t start = 0;
    // Walks the components between slashes; the last component runs to the end of the name, and
    // the loop stops there.
    while (true) {
        const std::size_t end = filename.find('/', start);
        const std::string_view component =
            filename.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A dot segment, a reserved device stem or a trailing space or dot is refused with the
        // ambiguous-component text rather than the portability text.
        if (component.empty() || component == "." || component == ".." || reserved_device_stem(component) ||
            component.back() == ' ' || component.back() == '.')
            return Error(std::string(kPartPathAmbiguous));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return Ok{};
}

// Missing, unparseable and all-zero identities each give their own error; an accepted identity is
// returned as format_guid renders it, so later comparisons use that one rendering.
Result<std::string> parse_part_identity(const std::optional<std::string>& identity) {
    if (!identity) return Error(std::string(kPartIdentityMissing));
    const std::optional<GuidBytes> parsed = parse_guid(*identity);
    if (!parsed) return Error(std::string(kInvalidGuidText));
    if (std::ranges::all_of(*parsed, [](std::uint8_t b) { return b == 0; })) return Error(std::string(kPartIdentityNil));
    return format_guid(*parsed);
}

// Runs only the admission stage: the returned part has no display name or bounds, and no
// single-solid check is made.
Result<AuthoredPart> check_part_input(std::string_view filename, ByteView document) {
    PW_ASSIGN_OR_RETURN(AdmittedPart checked, admit_part_input(filename, document));
    return std::move(checked.part);
}

// The cheap preconditions run first, so a part outside them is refused before the document is
// admitted under this function's own source label.
Result<SingleSolidBinding> check_single_solid_profile(ByteView document, const AuthoredPart& part) {
    PW_TRY(check_binding_preconditions(document, part));
    PW_ASSIGN_OR_RETURN(inspect::AdmittedDocument admitted,
                        inspect::admit_document(document, "IAM-part-binding", Limits::hard()));
    return bind_single_solid(document, part, std::move(admitted));
}

// The folder rule comes after the portability check, so a name that has a slash and is also
// unportable reports the portability text; the binding's display name and bounds complete the
// returned part.
Result<AuthoredPart> prepare_part_input(std::string_view filename, ByteView document) {
    PW_TRY(check_part_filename(filename));
    if (filename.find('/') != std::string_view::npos) return Error(std::string(kPartPathFolder));
    // One admission serves the identity inspection, the read, the database
    // header and the part framing.
    PW_ASSIGN_OR_RETURN(AdmittedPart checked, admit_part_input(filename, document));
    AuthoredPart part = std::move(checked.part);
    PW_TRY(check_binding_preconditions(document, part));
    PW_ASSIGN_OR_RETURN(SingleSolidBinding binding, bind_single_solid(document, part, std::move(checked.admitted)));
    part.display_name = std::move(binding.display_name);
    part.bounds_cm = binding.bounds_cm;
    return part;
}

}  // namespace plenwick::write
