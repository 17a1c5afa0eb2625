// inspect_assembly() and resolve_assembly().
#include <array>

#include "assembly/assembly_inspection.hpp"
#include "module/arguments.hpp"
#include "module/document_checks.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"

namespace plenwick::py {
namespace {
constexpr std::string_view kInspectAssemblyParameters[] = {"data", "source_id", "limits_json"};
constexpr Signature kInspectAssembly{"inspect_assembly()", kInspectAssemblyParameters, 2};
constexpr std::string_view kResolveParameters[] = {
    "path",      "search_roots",         "max_documents",         "max_instances",
    "max_depth", "max_total_file_bytes", "max_directory_entries", "limits_json"};
constexpr Signature kResolve{"resolve_assembly()", kResolveParameters, 2};

// The resolver's options as the caller gave them; the resolver tests their
// hard limits itself.
struct ResolveArguments {
    std::vector<std::string> search_roots;
    std::uint64_t max_documents;
    std::uint64_t max_instances;
    std::uint64_t max_depth;
    std::uint64_t max_total_file_bytes;
    std::uint64_t max_directory_entries;
};
}  // namespace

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
        if (!limits || !size_test(*data, *limits)) return nullptr;
        auto inspection =
            run_unlocked([&] { return assembly::inspect_assembly_document(*data, *source_id, *limits); });
        if (!inspection) return raise_value_error(inspection.error_text());
        auto text = assembly::serialize_assembly_inspection(*inspection);
        if (!text) return raise_value_error(text.error_text());
        return new_str(*text);
    });
}

PyObject* fn_resolve_assembly(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 8> values;
        if (!match_arguments(kResolve, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kResolve, values);
        auto path = convert.text(0);
        if (!path) return nullptr;
        auto search_roots = convert.text_sequence(1);
        if (!search_roots) return nullptr;
        constexpr std::uint64_t kDefaults[] = {256, 10000, 32, 536870912, 100000};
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
        ResolveArguments options{std::move(*search_roots), counts[0], counts[1], counts[2], counts[3], counts[4]};
        (void)options;
        return raise_not_implemented("resolve_assembly");
    });
}

}  // namespace plenwick::py
