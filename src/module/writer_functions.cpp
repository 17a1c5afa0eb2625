// encode_analytic_part(), encode_fixed_assembly() and inspect_authored_part().
// These take no limits JSON; each has fixed input caps instead.
#include <array>

#include "cpython/convert.hpp"
#include "module/arguments.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"
#include "write/assembly/fixed_assembly_writer.hpp"
#include "write/assembly/part_input.hpp"
#include "write/part/analytic_part_writer.hpp"

namespace plenwick::py {
namespace {
// Parameter names in positional order, matching each function's text signature in the module
// table.
constexpr std::string_view kEncodePartParameters[] = {"specification"};
constexpr Signature kEncodePart{"encode_analytic_part()", kEncodePartParameters, 1};
constexpr std::string_view kEncodeAssemblyParameters[] = {"specification", "parts"};
constexpr Signature kEncodeAssembly{"encode_fixed_assembly()", kEncodeAssemblyParameters, 2};
constexpr std::string_view kInspectPartParameters[] = {"data", "filename"};
constexpr Signature kInspectPart{"inspect_authored_part()", kInspectPartParameters, 2};

// Byte caps: 67108864 is 64 MiB, 65536 is 64 KiB and 268435456 is 256 MiB. Each is compared with
// >, so an input of exactly the cap passes.
constexpr std::uint64_t kMaxPartSpecificationBytes = 67108864;
constexpr std::uint64_t kMaxAssemblySpecificationBytes = 65536;
constexpr std::size_t kMaxAssemblyParts = 32;
constexpr std::uint64_t kMaxAssemblyPartBytes = 67108864;
constexpr std::uint64_t kMaxAssemblyTotalPartBytes = 268435456;
// One text for every assembly cap, so the ValueError does not say which cap was exceeded.
constexpr std::string_view kAssemblyInputBudget = "IAM input budget exceeded";
}  // namespace

PyObject* fn_encode_analytic_part(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 1> values;
        if (!match_arguments(kEncodePart, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kEncodePart, values);
        auto specification = convert.text(0);
        if (!specification) return nullptr;
        // Checked with the lock held, before any parsing work is released to run unlocked.
        if (specification->size() > kMaxPartSpecificationBytes)
            return raise_value_error("semantic writer JSON byte budget exceeded");
        // The unlocked work receives a plain string view and never touches the Python str.
        const std::string_view text = *specification;
        Result<Bytes> written = run_unlocked([&]() -> Result<Bytes> {
            auto document = write::parse_part_document(text);
            // Parse failures get the "invalid semantic part: " prefix; errors from
            // write_analytic_part pass through unprefixed.
            if (!document) return Error("invalid semantic part: " + document.error_text());
            return write::write_analytic_part(*document);
        });
        if (!written) return raise_value_error(written.error_text());
        return new_bytes(*written);
    });
}

PyObject* fn_encode_fixed_assembly(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 2> values;
        if (!match_arguments(kEncodeAssembly, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kEncodeAssembly, values);
        auto specification = convert.text(0);
        if (!specification) return nullptr;
        // Holds references to the objects behind each pair's name and data views, so those views
        // stay valid until this function returns.
        std::vector<Ref> keep_alive;
        auto parts = convert.pair_sequence(1, keep_alive);
        if (!parts) return nullptr;

        if (specification->size() > kMaxAssemblySpecificationBytes) return raise_value_error(kAssemblyInputBudget);
        // Between 1 and 32 parts are accepted: zero parts and 33 parts both fail with the same
        // budget text.
        if (parts->empty() || parts->size() > kMaxAssemblyParts) return raise_value_error(kAssemblyInputBudget);
        // Each part is capped before it is summed, so the total is at most 32 × 64 MiB = 2 GiB and
        // fits easily in 64 bits. For example, five 60 MiB parts each pass, but their 300 MiB
        // total exceeds the 256 MiB cap.
        std::uint64_t total = 0;
        for (const auto& part : *parts) {
            if (part.data.size() > kMaxAssemblyPartBytes) return raise_value_error(kAssemblyInputBudget);
            total += part.data.size();
        }
        if (total > kMaxAssemblyTotalPartBytes) return raise_value_error(kAssemblyInputBudget);

        // The pairs hold views into bytes objects that keep_alive owns until the call returns.
        std::vector<write::PartInput> inputs;
        inputs.reserve(parts->size());
        // Inputs keep the order of the parts sequence, each pairing a part's name with its data.
        for (const auto& part : *parts) inputs.push_back({part.name, part.data});
        const std::string_view text = *specification;
        Result<write::FixedAssembly> written = run_unlocked([&]() -> Result<write::FixedAssembly> {
            // The encoder gets the specification text, the part inputs and write::draw_guid_v4; it
            // runs without the lock.
            return write::encode_fixed_assembly_document(text, inputs, write::draw_guid_v4);
        });
        if (!written) return raise_value_error(written.error_text());
        // Returns a (document bytes, report str) pair. PyTuple_Pack takes its own references, so
        // both Refs drop theirs when the function returns.
        Ref document{new_bytes(written->document)};
        if (!document) return nullptr;
        Ref report{new_str(written->report)};
        if (!report) return nullptr;
        return PyTuple_Pack(2, document.get(), report.get());
    });
}

PyObject* fn_inspect_authored_part(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 2> values;
        if (!match_arguments(kInspectPart, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kInspectPart, values);
        auto data = convert.bytes(0);
        if (!data) return nullptr;
        auto filename = convert.text(1);
        if (!filename) return nullptr;
        const ByteView document = *data;
        const std::string_view name = *filename;
        Result<std::string> json = run_unlocked([&]() -> Result<std::string> {
            // A failure to prepare the part returns its error from the lambda; otherwise the
            // prepared part is serialized into the JSON text that becomes the returned str.
            PW_ASSIGN_OR_RETURN(write::AuthoredPart part, write::prepare_part_input(name, document));
            return write::serialize_authored_part(part);
        });
        if (!json) return raise_value_error(json.error_text());
        return new_str(*json);
    });
}

}  // namespace plenwick::py
