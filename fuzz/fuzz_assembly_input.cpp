// The assembly writer's outside inputs: `u8 selector`; low bit clear: the
// rest is a fixed-assembly specification for its reader, whose every message
// must carry its position, and whose accepted occurrences are walked through
// the name checks; low bit set: `u8 n`, n bytes of file name (kept only when
// well-formed UTF-8, as the module hands over), then a part document for the
// part input checks, whose accepted record must write well-formed JSON.
#include "base/text.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"
#include "write/assembly/assembly_spec.hpp"
#include "write/assembly/part_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    fuzz::Frame in(fuzz::input(data, size));
    if ((in.u8() & 1) == 0) {
        auto spec = write::parse_assembly_spec(as_chars(in.rest()));
        if (!spec) {
            if (spec.error_text().find(" at line ") == std::string::npos) internal_fault("message without position");
            return 0;
        }
        (void)write::check_iam_name(spec->name);
        for (const write::SpecOccurrence& o : spec->occurrences) (void)write::check_iam_name(o.name);
        return 0;
    }
    const std::size_t n = in.u8();
    const ByteView rest = in.rest();
    const std::size_t length = n < rest.size() ? n : rest.size();
    const std::string_view name = as_chars(rest.first(length));
    if (!is_valid_utf8(name)) return 0;
    auto part = write::prepare_part_input(name, rest.subspan(length));
    if (part && !fuzz::json_is_well_formed(write::serialize_authored_part(*part)))
        internal_fault("authored part JSON is not well formed");
    return 0;
}
