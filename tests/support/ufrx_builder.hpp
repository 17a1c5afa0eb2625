// /UFRxDoc streams laid out field by field, as stored: the identity header that
// parts and assemblies share, and an assembly's representations, model
// states, references, embedded references and occurrences. Every field the
// reader tests is a field here, so a test mutates one and states the outcome.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::testkit::ufrx {

// The one section profile the reader admits.
std::vector<std::uint16_t> profile_sections();

struct ReferenceLayout {
    std::u16string path = u"C:\\Work\\Bracket.ipt";
    std::uint32_t library_id = 0xFFFFFFFF;
    std::u16string library_name;
    std::uint16_t prefix_state = 0;
    // Written before the display name; the reader expects one exactly when
    // the u32 at its place reads 65536 or more.
    std::optional<std::uint16_t> alignment_word;
    std::u16string display_name = u"Bracket:1";
    std::vector<std::array<std::uint16_t, 3>> state_groups;
    std::array<std::uint16_t, 2> state{};
    GuidBytes document_id{};
    GuidBytes database_id{};
    std::uint32_t reference_id = 1;
    std::uint32_t occurrence_count = 1;
    std::uint32_t version = 1;
    std::uint32_t flags = 1;
    std::u16string member_name;             // flags 33
    std::uint32_t member_factory_reference = 0;  // flags 33
};

struct PropertyLayout {
    std::uint8_t flag = 1;
    std::uint8_t tag = 25;
    std::optional<std::uint8_t> repeated_tag;  // default: the tag
    std::uint32_t header_value = 0;
    Bytes value = {7, 0, 0, 0};  // written as given
    std::uint32_t trailer_value = 0;
};

struct PropertySectionLayout {
    std::uint32_t header = 0;
    std::optional<std::uint32_t> count;  // default: properties.size()
    std::vector<PropertyLayout> properties;
};

struct ExportEntryLayout {
    std::u16string name = u"Export";
    std::string text = "export";
};

struct OccurrenceLayout {
    std::uint32_t end_string_flag = 0;
    std::uint32_t reference_id = 1;
    std::uint32_t occurrence_id = 1;
    std::uint32_t header_value = 0;
    std::optional<std::u16string> title = u"Bracket:1";
    std::optional<std::uint32_t> title_marker;  // default: 1 with a title, 0 without
    std::uint32_t padding_words = 0;
    std::uint16_t marker = 8320;
    std::array<std::uint32_t, 3> marker_words = {0, 1, 0};
    std::array<PropertySectionLayout, 2> sections = {PropertySectionLayout{1, {}, {PropertyLayout{}}},
                                                   PropertySectionLayout{2, {}, {}}};
    std::vector<ExportEntryLayout> exports;
    // The terminal group as stored; the default is the short form (u32 0).
    Bytes terminal = {0, 0, 0, 0};
};

struct ModelStateLayout {
    std::u16string name = u"[Primary]";
    std::uint32_t sub_entries = 0;
};

struct UfrxLayout {
    bool assembly = true;  // false: a part's identity header only
    std::uint16_t schema = 15;
    std::optional<std::vector<std::uint16_t>> sections;  // default: the profile
    std::optional<std::uint16_t> section_count;           // default: sections' size
    std::array<std::uint8_t, 8> save_version = {0x00, 0x00, 31, 0x00, 0x01, 0x00, 0x00, 0x00};
    std::u16string template_text = u"Standard.iam";
    GuidBytes database_revision_id{};
    std::uint32_t identity_word = 0;
    GuidBytes document_id{};
    std::u16string original_filename = u"Assembly1.iam";

    // Assembly body.
    std::uint32_t representation_entries = 1;
    std::uint32_t representation_states = 1;
    std::u16string active_view = u"Default";
    std::u16string active_positional = u"Master";
    std::u16string secondary_representation = u"Master";
    std::uint32_t representation_word = 2;  // must be 2
    std::uint16_t representation_one = 1;   // must be 1
    std::vector<ModelStateLayout> model_states = {ModelStateLayout{}};
    std::optional<std::uint32_t> reference_count;  // default: references' size
    std::vector<ReferenceLayout> references;
    std::uint8_t embedded_flag = 0;
    std::uint32_t embedded_references = 0;
    std::uint8_t occurrence_flag = 0;
    std::optional<std::uint32_t> occurrence_count;  // default: occurrences' size
    std::uint32_t empty_occurrence_word = 0;         // after a zero count; must be 0
    std::vector<OccurrenceLayout> occurrences;
    // After the decoded fields; every real stream has more, and the terminal
    // test looks eight bytes ahead.
    Bytes tail = Bytes(8, 0xEE);
};

// Byte offsets of a built stream's parts, for tests that name positions.
struct UfrxOffsets {
    std::size_t identity_end = 0;  // after prefix_final
    std::vector<std::size_t> reference_starts;
    std::vector<std::size_t> occurrence_starts;
    std::size_t decoded_end = 0;   // where the tail begins
};

Bytes build_ufrx(const UfrxLayout& layout, UfrxOffsets* offsets = nullptr);

// A part's identity stream.
UfrxLayout part_ufrx();
// An assembly of `n` occurrences (ids 1..n) of one referenced part.
UfrxLayout assembly_ufrx(std::uint32_t occurrences);

}  // namespace plenwick::testkit::ufrx
