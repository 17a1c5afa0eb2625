/*
 * Converts single C++ values into Python objects, each returned as a new reference or as null with
 * a Python error set. From these it builds the small tarn_well.model value classes through
 * call_model_class_with. Optional values map to None, and integers take an exact path chosen by
 * their size. SharedStrings caches str objects per text buffer across one model's conversion.
 */
#include "bridge/values.hpp"

#include "cpython/convert.hpp"

namespace plenwick::bridge {

namespace {

// Integers beyond 64 bits go through int.from_bytes over their little-endian
// two's-complement bytes, which keeps every value and sign exact.
py::Ref wide_int_to_python(const BigInt& value) {
    const Bytes bytes = value.to_twos_complement_le();
    py::Ref data = bytes_to_python(bytes);
    if (!data) return {};
    // Looked up on the built-in int type, not on any package class.
    py::Ref from_bytes = owned(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyLong_Type), "from_bytes"));
    if (!from_bytes) return {};
    py::Ref args = owned(Py_BuildValue("(Os)", data.get(), "little"));
    if (!args) return {};
    // from_bytes takes signed only by keyword, so a separate keyword dict is built.
    py::Ref kwargs = owned(Py_BuildValue("{sO}", "signed", Py_True));
    if (!kwargs) return {};
    return owned(PyObject_Call(from_bytes.get(), args.get(), kwargs.get()));
}

}  // namespace

// The singletons are wrapped through py::Ref::borrow rather than owned, because no new object is
// made.
py::Ref none_to_python() { return py::Ref::borrow(Py_None); }
py::Ref bool_to_python(bool value) { return py::Ref::borrow(value ? Py_True : Py_False); }
py::Ref float_to_python(double value) { return owned(PyFloat_FromDouble(value)); }
py::Ref u64_to_python(std::uint64_t value) { return owned(PyLong_FromUnsignedLongLong(value)); }
py::Ref i64_to_python(std::int64_t value) { return owned(PyLong_FromLongLong(value)); }

py::Ref optional_float_to_python(const std::optional<double>& value) {
    return value ? float_to_python(*value) : none_to_python();
}

py::Ref big_int_to_python(const BigInt& value) {
    // Values that fit in 64 bits take the direct signed path; only wider ones go through bytes.
    if (const auto small = value.to_i64()) return i64_to_python(*small);
    return wide_int_to_python(value);
}

py::Ref text_to_python(std::string_view utf8) {
    return owned(py::new_str(utf8));
}

py::Ref optional_text_to_python(const std::optional<std::string>& value) {
    return value ? text_to_python(*value) : none_to_python();
}

py::Ref bytes_to_python(ByteView bytes) {
    return owned(py::new_bytes(bytes));
}

py::Ref entity_ref_to_python(std::int64_t index) {
    // An entity link becomes EntityRef(index), and the index is signed.
    return call_model_class_with("EntityRef", [&] { return i64_to_python(index); });
}

py::Ref vec3_to_python(const sab::Vec3& v) {
    return call_model_class_with("Vec3", [&] { return float_to_python(v.x); }, [&] { return float_to_python(v.y); },
                                 [&] { return float_to_python(v.z); });
}

py::Ref parameter_range_to_python(const std::optional<sab::ParameterRange>& range) {
    if (!range) return none_to_python();
    // Each end may be None on its own, inside a ParameterRange that exists.
    return call_model_class_with("ParameterRange", [&] { return optional_float_to_python(range->start); },
                                 [&] { return optional_float_to_python(range->end); });
}

py::Ref SharedStrings::str_of(const SharedText& text) {
    // The cache is keyed by the address where the text's view begins, not by its content.
    const char* key = text.view().data();
    // A model shares one or two buffers; a short scan beats a map here.
    for (const auto& [at, str] : made_)
        if (at == key) return str;
    py::Ref str = text_to_python(text.view());
    // A failed conversion is not cached, so its error stays with this call.
    if (str) made_.emplace_back(key, str);
    return str;
}

py::Ref source_span_to_python(const std::optional<sab::SourceSpan>& span, SharedStrings& strings) {
    if (!span) return none_to_python();
    // The domain comes from the cache, so spans over the same text share one str; start and end
    // are plain ints.
    return call_model_class_with("SourceSpan", [&] { return strings.str_of(span->domain); },
                                 [&] { return u64_to_python(span->start); }, [&] { return u64_to_python(span->end); });
}

py::Ref optional_bytes_to_python(const std::optional<SharedBytes>& bytes) {
    return bytes ? bytes_to_python(bytes->view()) : none_to_python();
}

py::Ref optional_int_to_python(const std::optional<BigInt>& value) {
    return value ? big_int_to_python(*value) : none_to_python();
}

py::Ref counted_string_to_python(std::string_view text, std::int64_t count) {
    return call_model_class_with("CountedString", [&] { return text_to_python(text); },
                                 [&] { return i64_to_python(count); });
}

py::Ref sat_record_to_python(const sab::SatRecord& r) {
    return call_model_class_with("SatRecord", [&] { return text_to_python(r.first_text); },
                                 [&] { return text_to_python(r.second_text); },
                                 [&] { return optional_int_to_python(r.integer); },
                                 [&] { return u64_to_python(r.first_count); },
                                 [&] { return u64_to_python(r.second_count); });
}

py::Ref field_value_to_python(const sab::SabFieldValue& value) {
    struct Convert {
        py::Ref operator()(const sab::field::Reference& r) const { return entity_ref_to_python(r.index); }
        // CountedString gets both parts: the text behind the pointer and the stored count.
        py::Ref operator()(const sab::field::CountedString& c) const { return counted_string_to_python(*c.text, c.count); }
        py::Ref operator()(const sab::field::Integer& i) const { return big_int_to_python(i.value); }
        py::Ref operator()(const sab::field::Float& f) const { return float_to_python(f.value); }
        py::Ref operator()(const sab::field::Text& t) const { return text_to_python(*t.value); }
        py::Ref operator()(const sab::field::Bytes& b) const { return bytes_to_python(b.view()); }
    };
    // Each field alternative has its own converter, and a Reference field becomes an EntityRef
    // just as a typed link does.
    return std::visit(Convert{}, value);
}

// Element lists become tuples through tuple_to_python, using the matching single-value converter.
py::Ref floats_to_python(std::span<const double> values) { return tuple_to_python(values, float_to_python); }
py::Ref u64s_to_python(std::span<const std::uint64_t> values) { return tuple_to_python(values, u64_to_python); }
py::Ref vec3s_to_python(std::span<const sab::Vec3> points) { return tuple_to_python(points, vec3_to_python); }

}  // namespace plenwick::bridge
