/*
 * Builds the AcisModel object for a decoded solid. The package version is checked first. Then
 * every entity and every diagnostic is converted into a tuple, and finally the metadata object is
 * made as the first argument of AcisModel. One SharedStrings lives for the whole build, so source
 * spans over the same buffer reuse one str.
 */
#include "bridge/model_to_python.hpp"

#include <utility>

#include "bridge/entities.hpp"
#include "bridge/model_api.hpp"
#include "bridge/values.hpp"

namespace plenwick::bridge {

namespace {

using namespace sab;

// The container member, or None without fetching AcisContainer at all.
py::Ref container_to_python(const std::optional<SabContainer>& container) {
    if (!container) return none_to_python();
    return call_model_class_with("AcisContainer", [&] { return text_to_python(container_name(*container)); });
}

py::Ref metadata_to_python(const SabMetadata& m) {
    // The container is made first, before the values ahead of it.
    py::Ref container = container_to_python(m.container);
    // A failed container stops the build here, before any metadata value is made.
    if (!container) return {};
    return call_model_class_with(
        "AcisMetadata", [&] { return optional_float_to_python(m.units_scale); },
        [&] { return optional_float_to_python(m.resabs); }, [&] { return optional_float_to_python(m.resnor); },
        [&] { return std::move(container); }, [&] { return optional_int_to_python(m.save_version); },
        [&] { return optional_text_to_python(m.product_id); },
        [&] { return optional_text_to_python(m.kernel_version); }, [&] { return optional_text_to_python(m.date); },
        [&] { return optional_text_to_python(m.format_label); });
}

// A diagnostic without a target gets None in that position.
py::Ref diagnostic_to_python(const SabDiagnostic& d, SharedStrings& strings) {
    return call_model_class_with(
        "AcisDiagnostic", [&] { return text_to_python(d.code); }, [&] { return text_to_python(d.message); },
        [&] { return d.target ? u64_to_python(*d.target) : none_to_python(); },
        [&] { return source_span_to_python(d.span, strings); });
}

py::Ref build_acis_model(const SabModel& model) {
    if (!check_model_api_version()) return {};
    SharedStrings strings;
    py::Ref entities = tuple_to_python(std::span<const SabEntity>(model.entities),
                                       [&](const SabEntity& e) { return entity_to_python(e, strings); });
    // A failed entity stops the build before any diagnostic is converted.
    if (!entities) return {};
    py::Ref diagnostics = tuple_to_python(std::span<const SabDiagnostic>(model.diagnostics),
                                          [&](const SabDiagnostic& d) { return diagnostic_to_python(d, strings); });
    if (!diagnostics) return {};
    // Metadata is made last, inside the final call, even though it is the first argument.
    return call_model_class_with("AcisModel", [&] { return metadata_to_python(model.metadata); },
                                 [&] { return std::move(entities); }, [&] { return std::move(diagnostics); });
}

}  // namespace

PyObject* model_to_python(sab::SabModel&& model) {
    // Held here so that the model is released on every path once the objects exist.
    const sab::SabModel owned_model = std::move(model);
    // release hands the new reference to the caller; null means the Python error is set.
    return build_acis_model(owned_model).release();
}

}  // namespace plenwick::bridge
