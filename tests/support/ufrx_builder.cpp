/*
 * Serialises a UfrxLayout. The header is always written; assembly layouts then add
 * representations, model states, references, embedded references and occurrences; the raw tail
 * comes last. Counts are taken from optional overrides when set and from list sizes otherwise, so
 * a test can make a count disagree with the entries that follow. build_ufrx() records byte offsets
 * as it writes, so tests can find known fields, and part_ufrx() and assembly_ufrx() give ready
 * layouts to edit.
 */
#include "support/ufrx_builder.hpp"

#include "support/testkit.hpp"

namespace plenwick::testkit::ufrx {

namespace {

// The length prefix counts UTF-16 code units rather than bytes, and each unit follows as a 16-bit
// word.
void text16(ByteBuilder& b, std::u16string_view text) {
    b.u32(static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text) b.u16(unit);
}

// Here the u32 length counts bytes.
void text8(ByteBuilder& b, std::string_view text) {
    b.u32(static_cast<std::uint32_t>(text.size()));
    b.raw(text);
}

void guid(ByteBuilder& b, const GuidBytes& g) { b.raw(ByteView(g.data(), g.size())); }

void header(ByteBuilder& b, const UfrxLayout& s) {
    // Without a section list the profile list is used, and section_count defaults to that list's
    // size; setting the count alone writes a count that disagrees with the words that follow.
    const std::vector<std::uint16_t> sections = s.sections.value_or(profile_sections());
    b.u16(s.schema);
    b.u16(s.section_count.value_or(static_cast<std::uint16_t>(sections.size())));
    for (std::uint16_t word : sections) b.u16(word);
    b.raw(ByteView(s.save_version.data(), s.save_version.size()));
    b.zeros(24);
    text16(b, s.template_text);
    b.zeros(32);
    guid(b, s.database_revision_id);
    b.u32(s.identity_word);
    guid(b, s.document_id);
    text16(b, s.original_filename);
    b.u16(0);  // prefix_final
}

void representations(ByteBuilder& b, const UfrxLayout& s) {
    // Entries and states use fixed placeholder texts; only their counts, the active texts and the
    // single words come from the layout.
    b.u32(s.representation_entries);
    for (std::uint32_t i = 0; i < s.representation_entries; ++i) {
        b.u32(i);
        text16(b, u"View");
        b.u16(0);
    }
    b.u32(s.representation_states);
    for (std::uint32_t i = 0; i < s.representation_states; ++i) {
        text16(b, u"State");
        text16(b, u"Value");
    }
    b.u32(0).u16(0);
    text16(b, s.active_view);
    text16(b, s.active_positional);
    b.u32(0);
    text16(b, s.secondary_representation);
    b.u32(0);
    b.u32(s.representation_word);
    b.u32(0).u16(0);
    b.u16(s.representation_one);
    b.zeros(40);
}

void model_state(ByteBuilder& b, const ModelStateLayout& m) {
    b.u8(1);
    text16(b, m.name);
    b.zeros(8);
    b.u32(m.sub_entries);
    for (std::uint32_t i = 0; i < m.sub_entries; ++i) {
        text16(b, u"Member");
        b.zeros(5);
        text16(b, u"Row");
        b.u16(0);
    }
    b.zeros(81);
}

void reference(ByteBuilder& b, const ReferenceLayout& r) {
    text16(b, r.path);
    b.u32(r.library_id);
    text16(b, r.library_name);
    b.u16(r.prefix_state);
    // The alignment word is written only when set, so leaving it unset moves every later field two
    // bytes earlier.
    if (r.alignment_word) b.u16(*r.alignment_word);
    text16(b, r.display_name);
    // Writes the group count, then each group's words with no length for each group.
    b.u32(static_cast<std::uint32_t>(r.state_groups.size()));
    for (const auto& group : r.state_groups)
        for (std::uint16_t w : group) b.u16(w);
    b.u16(r.state[0]).u16(r.state[1]);
    guid(b, r.document_id);
    guid(b, r.database_id);
    b.u32(r.reference_id).u32(r.occurrence_count).u32(r.version).u32(r.flags);
    // The member name and the factory reference follow only when flags is exactly 33.
    if (r.flags == 33) {
        text16(b, r.member_name);
        b.u32(r.member_factory_reference);
    }
}

void occurrence(ByteBuilder& b, const OccurrenceLayout& o) {
    b.u32(o.end_string_flag).u32(o.reference_id).u32(o.occurrence_id).u32(o.header_value);
    // Without a title_marker override, the marker is 1 when a title is present and 0 otherwise; an
    // override can disagree with whether a title follows.
    b.u32(o.title_marker.value_or(o.title ? 1 : 0));
    if (o.title) text16(b, *o.title);
    for (std::uint32_t i = 0; i < o.padding_words; ++i) b.u16(0);
    b.u16(o.marker);
    for (std::uint32_t w : o.marker_words) b.u32(w);
    for (const PropertySectionLayout& section : o.sections) {
        b.u32(section.header);
        b.u32(section.count.value_or(static_cast<std::uint32_t>(section.properties.size())));
        for (const PropertyLayout& p : section.properties) {
            // repeated_tag defaults to tag, so the two tag bytes match unless a test sets it.
            b.u8(p.flag).u8(p.tag).u32(p.header_value).u8(p.repeated_tag.value_or(p.tag));
            b.raw(p.value);
            b.u32(p.trailer_value);
        }
    }
    b.u32(static_cast<std::uint32_t>(o.exports.size()));
    for (const ExportEntryLayout& e : o.exports) {
        text16(b, e.name);
        b.zeros(16);
        text8(b, e.text);
    }
    b.zeros(11);
    b.raw(o.terminal);
}

}  // namespace

std::vector<std::uint16_t> profile_sections() {
    return {31, 32, 18, 28, 3, 12, 7, 4, 1, 5, 1, 2, 7, 2, 3, 7, 0, 5, 5, 0, 1, 0, 1, 0, 3, 2, 2};
}

// Offsets go to the caller's struct when one is given and otherwise to a local that is dropped.
// Starts are appended, so a reused UfrxOffsets keeps its old entries ahead of the new ones.
Bytes build_ufrx(const UfrxLayout& s, UfrxOffsets* offsets) {
    UfrxOffsets local;
    UfrxOffsets& at = offsets ? *offsets : local;
    ByteBuilder b;
    header(b, s);
    // identity_end marks the end of the header, before any assembly sections.
    at.identity_end = b.size();
    if (s.assembly) {
        representations(b, s);
        b.u32(static_cast<std::uint32_t>(s.model_states.size()));
        for (const ModelStateLayout& m : s.model_states) model_state(b, m);
        b.u32(s.reference_count.value_or(static_cast<std::uint32_t>(s.references.size())));
        text16(b, u"References");
        b.u32(0);
        for (const ReferenceLayout& r : s.references) {
            at.reference_starts.push_back(b.size());
            reference(b, r);
        }
        b.u8(s.embedded_flag);
        b.u32(s.embedded_references);
        for (std::uint32_t i = 0; i < s.embedded_references; ++i) {
            b.zeros(24);
            text16(b, u"Embedded");
            b.u32(0);
            text16(b, u"Type");
            b.u16(0);
            text16(b, u"Name");
            b.zeros(8);
        }
        b.u8(s.occurrence_flag);
        const std::uint32_t count = s.occurrence_count.value_or(static_cast<std::uint32_t>(s.occurrences.size()));
        b.u32(count);
        // The extra word depends on the written count, so overriding the count to 0 still adds it
        // ahead of any occurrences in the list.
        if (count == 0) b.u32(s.empty_occurrence_word);
        for (const OccurrenceLayout& o : s.occurrences) {
            at.occurrence_starts.push_back(b.size());
            occurrence(b, o);
        }
    }
    // decoded_end excludes the tail, which is appended raw after it.
    at.decoded_end = b.size();
    b.raw(s.tail);
    return b.take();
}

// assembly is false, so build_ufrx writes only the header and the tail.
UfrxLayout part_ufrx() {
    UfrxLayout s;
    s.assembly = false;
    s.template_text = u"Standard.ipt";
    s.original_filename = u"Bracket.ipt";
    s.document_id = guid_bytes("00112233445566778899aabbccddeeff");
    s.database_revision_id = guid_bytes("0102030405060708090a0b0c0d0e0f10");
    return s;
}

// One reference with ID 1 claims `occurrences` occurrences, and that many occurrences follow,
// numbered from 1, each naming reference 1 and titled with a fixed prefix plus its number; 0 gives
// an empty list.
UfrxLayout assembly_ufrx(std::uint32_t occurrences) {
    UfrxLayout s;
    s.document_id = guid_bytes("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    s.database_revision_id = guid_bytes("b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    ReferenceLayout ref;
    ref.reference_id = 1;
    ref.occurrence_count = occurrences;
    ref.document_id = guid_bytes("00112233445566778899aabbccddeeff");
    ref.database_id = guid_bytes("0102030405060708090a0b0c0d0e0f10");
    s.references.push_back(ref);
    for (std::uint32_t i = 1; i <= occurrences; ++i) {
        OccurrenceLayout o;
        o.reference_id = 1;
        o.occurrence_id = i;
        const std::string digits = std::to_string(i);
        // The ASCII digits widen one by one into UTF-16 units.
        o.title = u"Bracket:" + std::u16string(digits.begin(), digits.end());
        s.occurrences.push_back(std::move(o));
    }
    return s;
}

}  // namespace plenwick::testkit::ufrx
