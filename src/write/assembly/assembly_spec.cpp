/*
 * Reads the fixed-assembly specification with typed_json's record readers: read_spec takes the
 * name, part number and occurrence list, read_occurrence takes each part index and name, and
 * parse_assembly_spec then requires the input to end after the value.
 */
#include "write/assembly/assembly_spec.hpp"

#include "write/typed_json_reader.hpp"

namespace plenwick::write {
namespace {

using namespace typed_json;

// Builds a field definition whose key is the member's name exactly as written, so the accepted
// keys are part, name, part_number and occurrences.
#define PW_FIELD(T, member, reader) \
    FieldDef<T> { #member, [](Ctx& c, T& v) { return reader; } }

Status read_occurrence(Ctx& c, SpecOccurrence& o) {
    static const std::array<FieldDef<SpecOccurrence>, 2> fields{
        PW_FIELD(SpecOccurrence, part, read_index(c, v.part)),
        PW_FIELD(SpecOccurrence, name, read_string(c, v.name)),
    };
    return read_record(c, o, "Occurrence", fields);
}

Status read_spec(Ctx& c, AssemblySpec& s) {
    static const std::array<FieldDef<AssemblySpec>, 3> fields{
        PW_FIELD(AssemblySpec, name, read_string(c, v.name)),
        PW_FIELD(AssemblySpec, part_number, read_string(c, v.part_number)),
        PW_FIELD(AssemblySpec, occurrences, read_list(c, v.occurrences, read_occurrence)),
    };
    return read_record(c, s, "Spec", fields);
}

#undef PW_FIELD

}  // namespace

Result<AssemblySpec> parse_assembly_spec(std::string_view text) {
    Ctx c{JsonReader(text)};
    AssemblySpec spec;
    PW_TRY(read_spec(c, spec));
    // Content after the specification value is an error, not ignored.
    PW_TRY(c.r.end_of_input());
    return spec;
}

}  // namespace plenwick::write
