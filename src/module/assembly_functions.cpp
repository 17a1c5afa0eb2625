// inspect_assembly() and resolve_assembly().
#include <array>

#include "assembly/assembly_inspection.hpp"
#include "assembly/resolution.hpp"
#include "module/arguments.hpp"
#include "module/document_checks.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"

namespace plenwick::py {
namespace {
// Only data and source_id are required; limits_json may be omitted or passed as None.
constexpr std::string_view kInspectAssemblyParameters[] = {"data", "source_id", "limits_json"};
constexpr Signature kInspectAssembly{"inspect_assembly()", kInspectAssemblyParameters, 2};
// Positions 2 to 6 are the five counts, read in this order and paired with the ResolveOptions
// defaults by position in kDefaults below. Reordering names here changes which option a value
// sets.
constexpr std::string_view kResolveParameters[] = {
    "path",      "search_roots",         "max_documents",         "max_instances",
    "max_depth", "max_total_file_bytes", "max_directory_entries", "limits_json"};
constexpr Signature kResolve{"resolve_assembly()", kResolveParameters, 2};
}  // namespace

// Converts the arguments in order with the lock held, then checks the limits and the document
// size. It runs the inspection with the lock released; an inspection error becomes ValueError and
// a success is returned through json_result_str.
PyObject* fn_inspect_assembly(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 3> values;
        if (!match_arguments(kInspectAssembly, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kInspectAssembly, values);
        auto data = convert.bytes(0);
        if (!data) return nullptr;
        auto source_id = convert.text(1);
        if (!source_id) return nullptr;
        auto limits_json = convert.optional_text(2);
        if (!limits_json) return nullptr;

        auto limits = limits_from(*limits_json);
        // Both checks have already raised on failure (limits_from for a bad limits text, size_test
        // for a document over max_file_bytes), so returning nullptr propagates that exception.
        if (!limits || !size_test(*data, *limits)) return nullptr;
        auto inspection =
            run_unlocked([&] { return assembly::inspect_assembly_document(*data, *source_id, *limits); });
        if (!inspection) return raise_value_error(inspection.error_text());
        return json_result_str(*inspection);
    });
}

// Takes a path rather than document bytes, so no size test is made here. Options and limits are
// built with the lock held and passed to the resolver.
PyObject* fn_resolve_assembly(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 8> values;
        if (!match_arguments(kResolve, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kResolve, values);
        auto path = convert.text(0);
        if (!path) return nullptr;
        auto search_roots = convert.text_sequence(1);
        if (!search_roots) return nullptr;
        const assembly::ResolveOptions defaults;
        // kDefaults follows the parameter order max_documents to max_directory_entries, so
        // counts[i] holds parameter 2 + i. An omitted count takes its ResolveOptions default.
        const std::uint64_t kDefaults[] = {defaults.max_documents, defaults.max_instances, defaults.max_depth,
                                           defaults.max_total_file_bytes, defaults.max_directory_entries};
        std::array<std::uint64_t, 5> counts;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            auto count = convert.count(2 + i, kDefaults[i]);
            if (!count) return nullptr;
            counts[i] = *count;
        }
        auto limits_json = convert.optional_text(7);
        if (!limits_json) return nullptr;

        auto limits = limits_from(*limits_json);
        if (!limits) return nullptr;
        // The counts go to the resolver unchanged; it tests their hard limits.
        const assembly::ResolveOptions options{std::move(*search_roots), counts[0], counts[1],
                                               counts[2],                counts[3], counts[4]};
        // The result is written before the lock is taken again: its text can
        // be large and touches no Python object.
        const std::string root(*path);
        // root holds its own copy of the path text, so the unlocked work does not read from the
        // Python str's buffer.
        auto text = run_unlocked([&]() -> Result<std::string> {
            // A resolution failure returns early from the lambda as its Result. Together with a
            // serialisation failure it reaches the single ValueError below.
            PW_ASSIGN_OR_RETURN(auto resolution, assembly::resolve_assembly_on_disk(root, *limits, options));
            return assembly::serialize_assembly_resolution(resolution);
        });
        if (!text) return raise_value_error(text.error_text());
        return new_str(*text);
    });
}

}  // namespace plenwick::py
