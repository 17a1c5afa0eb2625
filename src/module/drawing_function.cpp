// read_drawing(): a drawing's sheets, preview and images within the drawing budget.
#include <array>

#include "drawing/result.hpp"
#include "module/arguments.hpp"
#include "module/document_checks.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"

namespace plenwick::py {
namespace {
// data and source_id are required; both JSON limit texts may be omitted or None.
constexpr std::string_view kReadDrawingParameters[] = {"data", "source_id", "limits_json",
                                                       "drawing_limits_json"};
constexpr Signature kReadDrawing{"read_drawing()", kReadDrawingParameters, 2};
}  // namespace

// Every argument is converted before any limit text is parsed, so a wrongly typed argument is
// reported before a malformed limits text.
PyObject* fn_read_drawing(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, 4> values;
        if (!match_arguments(kReadDrawing, args, nargs, kwnames, values)) return nullptr;
        Converter convert(kReadDrawing, values);
        auto data = convert.bytes(0);
        if (!data) return nullptr;
        auto source_id = convert.text(1);
        if (!source_id) return nullptr;
        auto limits_json = convert.optional_text(2);
        if (!limits_json) return nullptr;
        auto drawing_limits_json = convert.optional_text(3);
        if (!drawing_limits_json) return nullptr;

        auto limits = limits_from(*limits_json);
        if (!limits) return nullptr;
        // Drawing limits are parsed and then validated as a separate step; either failure raises
        // ValueError with its own error text.
        auto drawing_limits = parse_drawing_limits_json(*drawing_limits_json);
        if (!drawing_limits) return raise_value_error(drawing_limits.error_text());
        if (auto valid = validate_drawing_limits(*drawing_limits); !valid)
            return raise_value_error(valid.error_text());
        // The size test runs only after both limit texts are accepted, so a bad drawing limits
        // text is reported even for an oversized document.
        if (!size_test(*data, *limits)) return nullptr;
        // The drawing is read with the lock released. Its result is already text and becomes the
        // returned Python str unchanged.
        auto text = run_unlocked(
            [&] { return drawing::read_drawing(*data, *source_id, *limits, *drawing_limits); });
        if (!text) return raise_value_error(text.error_text());
        return new_str(*text);
    });
}

}  // namespace plenwick::py
