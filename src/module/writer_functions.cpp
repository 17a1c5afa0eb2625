// encode_analytic_part(), encode_fixed_assembly() and inspect_authored_part().
// These take no limits JSON; each has fixed input caps instead.
#include <array>

#include "cpython/convert.hpp"
#include "module/arguments.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"
#include "write/part/analytic_part_writer.hpp"

namespace plenwick::py {
namespace {
constexpr std::string_view kEncodePartParameters[] = {"specification"};
constexpr Signature kEncodePart{"encode_analytic_part()", kEncodePartParameters, 1};
constexpr std::string_view kEncodeAssemblyParameters[] = {"specification", "parts"};
constexpr Signature kEncodeAssembly{"encode_fixed_assembly()", kEncodeAssemblyParameters, 2};
constexpr std::string_view kInspectPartParameters[] = {"data", "filename"};
constexpr Signature kInspectPart{"inspect_authored_part()", kInspectPartParameters, 2};

constexpr std::uint64_t kMaxPartSpecificationBytes = 67108864;
constexpr std::uint64_t kMaxAssemblySpecificationBytes = 65536;
constexpr std::size_t kMaxAssemblyParts = 32;
constexpr std::uint64_t kMaxAssemblyPartBytes = 67108864;
constexpr std::uint64_t kMaxAssemblyTotalPartBytes = 268435456;
constexpr std::string_view kAssemblyInputBudget = "IAM input budget exceeded";
}  // namespace

PyObject* fn_encode_analytic_part(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 1> values;
        if (!match_arguments(kEncodePart, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kEncodePart, values);
        auto specification = convert.text(0);
        if (!specification) return nullptr;
        if (specification->size() > kMaxPartSpecificationBytes)
            return raise_value_error("semantic writer JSON byte budget exceeded");
        const std::string_view text = *specification;
        Result<Bytes> written = run_unlocked([&]() -> Result<Bytes> {
            auto document = write::parse_part_document(text);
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
        std::vector<Ref> keep_alive;
        auto parts = convert.pair_sequence(1, keep_alive);
        if (!parts) return nullptr;

        if (specification->size() > kMaxAssemblySpecificationBytes) return raise_value_error(kAssemblyInputBudget);
        if (parts->empty() || parts->size() > kMaxAssemblyParts) return raise_value_error(kAssemblyInputBudget);
        std::uint64_t total = 0;
        for (const auto& part : *parts) {
            if (part.data.size() > kMaxAssemblyPartBytes) return raise_value_error(kAssemblyInputBudget);
            total += part.data.size();
        }
        if (total > kMaxAssemblyTotalPartBytes) return raise_value_error(kAssemblyInputBudget);
        return raise_not_implemented("encode_fixed_assembly");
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
        return raise_not_implemented("inspect_authored_part");
    });
}

}  // namespace plenwick::py
