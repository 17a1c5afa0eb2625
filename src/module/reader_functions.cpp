// read() and inspect(): one part, assembly, drawing or presentation document.
#include <array>

#include "base/json_writer.hpp"
#include "bridge/model_to_python.hpp"
#include "inspect/read_document.hpp"
#include "module/arguments.hpp"
#include "module/document_checks.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"

namespace plenwick::py {
namespace {
// Positional order of read()'s parameters; it matches the text signature in the module's function
// table, with data and source_id first.
constexpr std::string_view kReadParameters[] = {"data", "source_id", "candidate_id", "require_current_state",
                                                "limits_json"};
constexpr Signature kRead{"read()", kReadParameters, 2};
// Positional order of inspect()'s parameters, matching its text signature.
constexpr std::string_view kInspectParameters[] = {"data", "source_id", "include_candidates", "limits_json"};
constexpr Signature kInspect{"inspect()", kInspectParameters, 2};

// The model objects, or None when no model was extracted. Consumes the model.
Ref model_object(inspect::DocumentReadResult& result) {
    // A result without a model yields None in the tuple's second slot.
    if (!result.model) return Ref::borrow(Py_None);
    // The model is moved out and the optional reset, so the result no longer holds it; a second
    // call on the same result would give None.
    sab::SabModel model = std::move(*result.model);
    result.model.reset();
    return Ref(bridge::model_to_python(std::move(model)));
}

Ref kernel_object(const inspect::DocumentReadResult& result) {
    if (!result.kernel_bytes) return Ref::borrow(Py_None);
    return Ref(new_bytes(result.kernel_bytes->view()));
}

// (JSON str, model or None, SAB bytes or None), built in that order with the
// lock held; a failure of any item discards the others.
PyObject* read_triple(inspect::DocumentReadResult& result) {
    // The JSON is written first, while the result still holds the model, because model_object
    // empties it. Each later failure drops the items already built through their Refs.
    Ref json(json_result_str(result));
    if (!json) return nullptr;
    Ref model = model_object(result);
    if (!model) return nullptr;
    Ref kernel = kernel_object(result);
    if (!kernel) return nullptr;
    Ref tuple(PyTuple_New(3));
    if (!tuple) return nullptr;
    // PyTuple_SetItem steals a reference, so each Ref gives up ownership with release() rather
    // than decrementing.
    PyTuple_SetItem(tuple.get(), 0, json.release());
    PyTuple_SetItem(tuple.get(), 1, model.release());
    PyTuple_SetItem(tuple.get(), 2, kernel.release());
    return tuple.release();
}
}  // namespace

PyObject* fn_read(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        // One slot per parameter in kReadParameters order, filled by match_arguments from
        // positional and keyword arguments.
        std::array<PyObject*, 5> values;
        if (!match_arguments(kRead, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kRead, values);
        auto data = convert.bytes(0);
        if (!data) return nullptr;
        auto source_id = convert.text(1);
        if (!source_id) return nullptr;
        // Holds two levels: the outer one reports conversion failure, the inner one is empty when
        // candidate_id was None.
        auto candidate_id = convert.optional_text(2);
        if (!candidate_id) return nullptr;
        auto require_current_state = convert.flag(3);
        if (!require_current_state) return nullptr;
        auto limits_json = convert.optional_text(4);
        if (!limits_json) return nullptr;

        // Limits come from the optional JSON. A bad limits text or input data that fails the size
        // test ends the call here, before the lock is released.
        auto limits = limits_from(*limits_json);
        if (!limits || !size_test(*data, *limits)) return nullptr;
        inspect::SelectionRequest selection;
        // Only a non-None candidate_id is copied into the selection; None leaves it unset.
        if (*candidate_id) selection.candidate_id = std::string(**candidate_id);
        selection.require_current_state = *require_current_state;

        // The read runs without the interpreter lock and works only on the converted C++ values
        // captured by reference. An error result becomes ValueError carrying its text.
        auto result = run_unlocked(
            [&] { return inspect::read_document_with_geometry(*data, *source_id, *limits, selection); });
        if (!result) return raise_value_error(result.error_text());
        return read_triple(*result);
    });
}

PyObject* fn_inspect(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 4> values;
        if (!match_arguments(kInspect, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kInspect, values);
        auto data = convert.bytes(0);
        if (!data) return nullptr;
        auto source_id = convert.text(1);
        if (!source_id) return nullptr;
        auto include_candidates = convert.flag(2);
        if (!include_candidates) return nullptr;
        auto limits_json = convert.optional_text(3);
        if (!limits_json) return nullptr;

        auto limits = limits_from(*limits_json);
        if (!limits || !size_test(*data, *limits)) return nullptr;
        auto result = run_unlocked([&] {
            // The flag chooses which of the two inspect functions runs. Either way only the JSON
            // str is returned, with no model or SAB bytes.
            return *include_candidates ? inspect::inspect_document_with_candidates(*data, *source_id, *limits)
                                       : inspect::inspect_document(*data, *source_id, *limits);
        });
        if (!result) return raise_value_error(result.error_text());
        return json_result_str(*result);
    });
}

}  // namespace plenwick::py
