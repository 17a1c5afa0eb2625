// Stored values as Python values: f64 to float with the same bits, integers
// exact whatever their size, texts to str, bytes to bytes, lists to tuples,
// absent values to None, and the small value objects of tarn_well.model.
// Each returns a new reference, or null with the Python error that stopped it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/big_int.hpp"
#include "base/shared.hpp"
#include "bridge/model_api.hpp"
#include "cpython/python.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::bridge {

py::Ref none_to_python();
py::Ref bool_to_python(bool value);
py::Ref float_to_python(double value);
py::Ref optional_float_to_python(const std::optional<double>& value);
py::Ref u64_to_python(std::uint64_t value);
py::Ref i64_to_python(std::int64_t value);
py::Ref big_int_to_python(const BigInt& value);
py::Ref text_to_python(std::string_view utf8);
py::Ref optional_text_to_python(const std::optional<std::string>& value);
py::Ref bytes_to_python(ByteView bytes);

py::Ref entity_ref_to_python(std::int64_t index);
py::Ref vec3_to_python(const sab::Vec3& v);
py::Ref parameter_range_to_python(const std::optional<sab::ParameterRange>& range);
// One Python str per shared text buffer for the conversion of one model: every
// span of a model names the same domain (the document's identifier and
// stream), which may be megabytes long, so each span reuses one str object.
class SharedStrings {
public:
    // A new reference to the str of `text`, made on the first request only.
    py::Ref str_of(const SharedText& text);
    std::size_t made() const { return made_.size(); }

private:
    std::vector<std::pair<const char*, py::Ref>> made_;  // keyed by the shared buffer
};

py::Ref source_span_to_python(const std::optional<sab::SourceSpan>& span, SharedStrings& strings);
py::Ref optional_bytes_to_python(const std::optional<SharedBytes>& bytes);
py::Ref optional_int_to_python(const std::optional<BigInt>& value);
py::Ref counted_string_to_python(std::string_view text, std::int64_t count);
py::Ref sat_record_to_python(const sab::SatRecord& record);
py::Ref field_value_to_python(const sab::SabFieldValue& value);

// One element object per item, in order, into a tuple sized once.
template <class T, class Convert>
py::Ref tuple_to_python(std::span<const T> items, Convert&& convert) {
    py::Ref tuple = owned(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    if (!tuple) return {};
    for (std::size_t i = 0; i < items.size(); ++i) {
        py::Ref item = convert(items[i]);
        if (!item) return {};
        PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return tuple;
}

py::Ref floats_to_python(std::span<const double> values);
py::Ref u64s_to_python(std::span<const std::uint64_t> values);
py::Ref vec3s_to_python(std::span<const sab::Vec3> points);

}  // namespace plenwick::bridge
