// _testkit functions of the model bridge: SAB data laid out record by record
// from Python values, the bridge run over a read of it, and the bridge run
// over a model assembled directly (for what no SAB data can hold: texts of
// the text form, counted strings, integers beyond 64 bits, absent headers).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "convert.hpp"

#include "bridge/model_to_python.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/sab_encoder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::testkit::py {

namespace {

using namespace plenwick::sab;

// A malformed description; the Python error is already set.
struct Raised {};

// Throws Raised without setting anything, so it relies on the failed call having already set the
// Python error. Use it only inside guarded, which turns Raised into a NULL return.
void check(bool ok) {
    if (!ok) throw Raised{};
}

// Sets the exception type and text, then throws. Being noreturn lets callers such as signature_of
// end without a return after it.
[[noreturn]] void fail(PyObject* type, const std::string& text) {
    PyErr_SetString(type, text.c_str());
    throw Raised{};
}

std::string text_of(PyObject* obj) {
    std::string out;
    check(utf8_of(obj, out));
    return out;
}

// -1.0 is also a legitimate result, so only -1.0 together with a pending error counts as failure.
// The integer converters below follow the same pattern.
double float_of(PyObject* obj) {
    const double v = PyFloat_AsDouble(obj);
    check(!(v == -1.0 && PyErr_Occurred()));
    return v;
}

// PyLong_AsLongLong raises OverflowError outside the signed 64-bit range, for example for 2**63.
std::int64_t i64_of(PyObject* obj) {
    const long long v = PyLong_AsLongLong(obj);
    check(!(v == -1 && PyErr_Occurred()));
    return v;
}

// Negative numbers and values above 2**64 - 1 raise OverflowError. 2**64 - 1 itself comes back as
// the all-ones value with no error pending, hence the extra check.
std::uint64_t u64_of(PyObject* obj) {
    const unsigned long long v = PyLong_AsUnsignedLongLong(obj);
    check(!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred()));
    return v;
}

// Goes through the decimal text from str(), so width is unbounded: 2**70 arrives as
// "1180591620717411303424". PyLong_Check also accepts bools, which is why field_of filters them
// out before calling this.
BigInt big_int_of(PyObject* obj) {
    if (!PyLong_Check(obj)) fail(PyExc_TypeError, "expected an int");
    plenwick::py::Ref decimal(PyObject_Str(obj));
    check(static_cast<bool>(decimal));
    auto value = BigInt::from_decimal(text_of(decimal.get()));
    if (!value) fail(PyExc_ValueError, "not a decimal integer");
    return *value;
}

template <class T, class Convert>
std::optional<T> optional_of(PyObject* obj, Convert convert) {
    // None maps to an empty optional. Any other object goes through convert, whose failures throw
    // Raised as usual.
    if (obj == Py_None) return std::nullopt;
    return convert(obj);
}

// The items of a tuple or list, borrowed: `obj` keeps them alive.
std::vector<PyObject*> items_of(PyObject* obj, Py_ssize_t expected = -1) {
    // Accepts only tuples and lists. An expected count of -1 allows any length; otherwise ("ref",
    // 5) passes a check for 2 items, while ("ref", 5, 6) raises ValueError "expected 2 items".
    if (!PyTuple_Check(obj) && !PyList_Check(obj)) fail(PyExc_TypeError, "expected a tuple or list");
    const bool tuple = PyTuple_Check(obj);
    const Py_ssize_t n = tuple ? PyTuple_Size(obj) : PyList_Size(obj);
    if (expected >= 0 && n != expected) fail(PyExc_ValueError, "expected " + std::to_string(expected) + " items");
    std::vector<PyObject*> out;
    // The GetItem calls return borrowed references, which stay valid only while obj is alive and
    // unchanged.
    for (Py_ssize_t i = 0; i < n; ++i) out.push_back(tuple ? PyTuple_GetItem(obj, i) : PyList_GetItem(obj, i));
    return out;
}

// A tagged description ("ref", n), ("counted", text, n), ("pos", x, y, z) or ("vec", x, y, z).
bool is_tagged(PyObject* obj, const char* tag) {
    // Lists never count as tagged; only tuples whose first item is a str equal to the tag do.
    if (!PyTuple_Check(obj) || PyTuple_Size(obj) < 1) return false;
    PyObject* first = PyTuple_GetItem(obj, 0);
    return PyUnicode_Check(first) && text_of(first) == tag;
}

// One stored token from its Python description: True/False a Boolean, int a
// tag-4 integer, float a double, str a string, bytes the token as stored,
// and the tagged tuples above.
void encode_value(SabEncoder& e, PyObject* v) {
    // bool is tested before int because Python bools are ints. In the other order, True would
    // encode as integer 1.
    if (PyBool_Check(v)) {
        e.boolean(v == Py_True);
    } else if (PyLong_Check(v)) {
        e.integer(i64_of(v));
    } else if (PyFloat_Check(v)) {
        e.real(float_of(v));
    } else if (PyUnicode_Check(v)) {
        const std::string s = text_of(v);
        // The limit counts UTF-8 bytes, not characters, so 100 three-byte characters (300 bytes)
        // go to str_wide.
        if (s.size() < 256) e.str(s);
        else e.str_wide(s);
    } else if (PyBytes_Check(v)) {
        ByteView b;
        check(bytes_of(v, b));
        e.raw(b);
    } else if (is_tagged(v, "ref")) {
        e.ref(i64_of(items_of(v, 2)[1]));
    } else if (is_tagged(v, "pos") || is_tagged(v, "vec")) {
        // Both tags share one 4-item check: ("pos", 1.0, 2.0, 3.0) yields x = 1, y = 2, z = 3 and
        // an encoded position.
        const auto xyz = items_of(v, 4);
        const double x = float_of(xyz[1]), y = float_of(xyz[2]), z = float_of(xyz[3]);
        if (is_tagged(v, "pos")) e.position(x, y, z);
        else e.vector(x, y, z);
    } else {
        fail(PyExc_TypeError, "unsupported SAB value description");
    }
}

SabHeaderFields header_of(PyObject* overrides, SabSignatureKind kind) {
    // Starts from the default fields of the signature kind. Each dict key overrides one field, so
    // {"save_version": 21500} changes only that field, and an unknown key raises ValueError.
    SabHeaderFields h = header_fields_for(kind);
    if (overrides == Py_None) return h;
    if (!PyDict_Check(overrides)) fail(PyExc_TypeError, "header must be a dict");
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(overrides, &pos, &key, &value)) {
        const std::string name = text_of(key);
        if (name == "save_version") h.save_version = i64_of(value);
        else if (name == "product_id") h.product_id = text_of(value);
        else if (name == "kernel_version") h.kernel_version = text_of(value);
        else if (name == "date") h.date = text_of(value);
        else if (name == "units_scale") h.units_scale = float_of(value);
        else if (name == "resabs") h.resabs = float_of(value);
        else if (name == "resnor") h.resnor = float_of(value);
        else fail(PyExc_ValueError, "unknown header field " + name);
    }
    return h;
}

SabSignatureKind signature_of(const std::string& name) {
    // Matching is exact and case-sensitive, so "ASM4" raises ValueError.
    if (name == "acis") return SabSignatureKind::Acis;
    if (name == "asm4") return SabSignatureKind::Asm4;
    if (name == "asm8") return SabSignatureKind::Asm8;
    fail(PyExc_ValueError, "signature must be acis, asm4 or asm8");
}

template <class Body>
PyObject* guarded(Body&& body) {
    // Only Raised is turned into NULL; other exceptions pass through.
    try {
        return body();
    } catch (const Raised&) {
        return nullptr;
    }
}

// sab_from_records(records, signature="asm4", header=None) -> bytes: the
// header, "asmheader" (entity 0), one record per (type_name, attribute,
// entity_id, values) and the end marker.
PyObject* sab_from_records(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kw[] = {"records", "signature", "header", nullptr};
    PyObject* records = nullptr;
    const char* signature = "asm4";
    PyObject* header = Py_None;
    // 'O|sO' takes records as any object, then an optional signature name and an optional header
    // dict.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|sO", const_cast<char**>(kw), &records, &signature, &header))
        return nullptr;
    return guarded([&]() -> PyObject* {
        const SabSignatureKind kind = signature_of(signature);
        SabEncoder e(kind);
        // Encoding order is header, asmheader, each record closed by end(), then end_marker. A
        // malformed record anywhere aborts through guarded, and no bytes are returned.
        e.header(header_of(header, kind)).asmheader();
        for (PyObject* record : items_of(records)) {
            const auto parts = items_of(record, 4);
            // The first three items give type name, attribute and entity id. The fourth is the
            // value list, and each of its items goes through encode_value.
            e.record(text_of(parts[0]), i64_of(parts[1]), i64_of(parts[2]));
            for (PyObject* v : items_of(parts[3])) encode_value(e, v);
            e.end();
        }
        e.end_marker();
        return new_bytes(e.bytes());
    });
}

// Clears every optional member of a typed kind (ranges, edge parameters,
// edge text): what a stored model may lack although this reader fills it.
void drop_optionals(SabKind& kind) {
    visit_kind(
        [](auto& k) {
            // Each requires-expression is checked per kind type, so a reset compiles only where
            // that member exists, and kinds without it pass through unchanged.
            if constexpr (requires { k.range; }) k.range.reset();
            if constexpr (requires { k.base_range; }) k.base_range.reset();
            if constexpr (requires { k.u_range; }) k.u_range.reset();
            if constexpr (requires { k.v_range; }) k.v_range.reset();
            if constexpr (requires { k.start_parameter; }) k.start_parameter.reset();
            if constexpr (requires { k.end_parameter; }) k.end_parameter.reset();
            if constexpr (requires { k.convexity; }) k.convexity.reset();
        },
        kind);
}

// bridge_model(data, domain="bridge-test", drop_optionals=False) -> the
// AcisModel of read_sab's model.
PyObject* bridge_model(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kw[] = {"data", "domain", "drop_optionals", nullptr};
    PyObject* data = nullptr;
    const char* domain = "bridge-test";
    int drop = 0;
    // 'p' takes the truth value of drop_optionals, so any truthy object enables dropping.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|sp", const_cast<char**>(kw), &data, &domain, &drop))
        return nullptr;
    ByteView bytes;
    if (!bytes_of(data, bytes)) return nullptr;
    auto file = read_sab(bytes, domain, wide_sab_limits());
    if (!file) return value_error(file.error().text());
    // Optionals are cleared on every entity before bridging, so the bridge sees all of them
    // absent.
    if (drop) {
        for (SabEntity& e : file->model.entities) drop_optionals(e.kind);
    }
    return bridge::model_to_python(std::move(file->model));
}

// sab_exact_splines(rational=False) -> SAB of save version 22700 holding one
// B-spline curve (entity 1) and one B-spline surface (entity 2) of the
// default shapes: degree 3, knots 0 and 1, poles (i, 2i, 3i), weights 1 + i/8.
PyObject* sab_exact_splines(PyObject*, PyObject* args) {
    int rational = 0;
    if (!PyArg_ParseTuple(args, "|p", &rational)) return nullptr;
    ExactCurveShape curve;
    // Only rationality comes from Python; every other shape field keeps its default.
    curve.rational = rational;
    ExactSurfaceShape surface;
    surface.rational = rational;
    return new_bytes(exact_spline_sab(exact_curve_fields(curve), exact_surface_fields(surface)));
}

SourceSpan span_of(PyObject* obj) {
    // Expects (text, n, n). A negative number raises OverflowError through u64_of.
    const auto p = items_of(obj, 3);
    return SourceSpan{SharedText(text_of(p[0])), u64_of(p[1]), u64_of(p[2])};
}

SabFieldValue field_of(PyObject* v) {
    // Integers of any size go through BigInt. Bools are excluded here and, since they match no
    // later case, end in TypeError.
    if (PyLong_Check(v) && !PyBool_Check(v)) return field::Integer{big_int_of(v)};
    if (PyFloat_Check(v)) return field::Float{float_of(v)};
    if (PyUnicode_Check(v)) return field::Text{text_of(v)};
    if (PyBytes_Check(v)) {
        ByteView b;
        check(bytes_of(v, b));
        // Tokens longer than field::Bytes::kCapacity raise ValueError instead of being cut.
        if (b.size() > field::Bytes::kCapacity) fail(PyExc_ValueError, "stored token too long");
        return field::Bytes::of(b);
    }
    if (is_tagged(v, "ref")) return field::Reference{i64_of(items_of(v, 2)[1])};
    if (is_tagged(v, "counted")) {
        const auto p = items_of(v, 3);
        // The text and the count are kept exactly as given; nothing compares one with the other.
        return field::CountedString{text_of(p[1]), i64_of(p[2])};
    }
    fail(PyExc_TypeError, "unsupported field value description");
}

SatRecord sat_record_of(PyObject* obj) {
    // Five items: two texts, an int or None, then two non-negative integers.
    const auto p = items_of(obj, 5);
    return SatRecord{text_of(p[0]), text_of(p[1]), optional_of<BigInt>(p[2], big_int_of), u64_of(p[3]),
                     u64_of(p[4])};
}

SabEntity raw_entity_of(PyObject* obj) {
    // Eight items in order: index, type name, attribute, semantic id or None, field list, SAT
    // record or None, source span or None, raw bytes or None. The kind is always Raw.
    const auto p = items_of(obj, 8);
    SabEntity entity{EntityCommon{}, Raw{}};
    EntityCommon& c = entity.common;
    c.index = u64_of(p[0]);
    c.type_name = text_of(p[1]);
    c.attribute = i64_of(p[2]);
    c.semantic_id = optional_of<BigInt>(p[3], big_int_of);
    for (PyObject* v : items_of(p[4])) c.fields.push_back(field_of(v));
    if (p[5] != Py_None) c.sat_record = sat_record_of(p[5]);
    c.source_span = optional_of<SourceSpan>(p[6], span_of);
    if (p[7] != Py_None) {
        ByteView b;
        check(bytes_of(p[7], b));
        // The raw bytes are copied, so the entity keeps no reference into the Python bytes object.
        c.raw_bytes = SharedBytes(Bytes(b.begin(), b.end()));
    }
    return entity;
}

SabContainer container_of(PyObject* obj) {
    const std::string word = text_of(obj);
    // The word must equal one of the three container names exactly; anything else raises
    // ValueError.
    for (SabContainer c : {SabContainer::Sat, SabContainer::Sab, SabContainer::AsmSab}) {
        if (container_name(c) == word) return c;
    }
    fail(PyExc_ValueError, "unknown container " + word);
}

SabMetadata metadata_of(PyObject* obj) {
    // Nine items, each None or a value, in this order: units_scale, resabs, resnor, container,
    // save_version, product_id, kernel_version, date, format_label.
    const auto p = items_of(obj, 9);
    SabMetadata m;
    m.units_scale = optional_of<double>(p[0], float_of);
    m.resabs = optional_of<double>(p[1], float_of);
    m.resnor = optional_of<double>(p[2], float_of);
    m.container = optional_of<SabContainer>(p[3], container_of);
    m.save_version = optional_of<BigInt>(p[4], big_int_of);
    m.product_id = optional_of<std::string>(p[5], text_of);
    m.kernel_version = optional_of<std::string>(p[6], text_of);
    m.date = optional_of<std::string>(p[7], text_of);
    m.format_label = optional_of<std::string>(p[8], text_of);
    return m;
}

SabDiagnostic diagnostic_of(PyObject* obj) {
    // Four items: two texts, an optional unsigned integer and an optional span.
    const auto p = items_of(obj, 4);
    return SabDiagnostic{text_of(p[0]), text_of(p[1]), optional_of<std::uint64_t>(p[2], u64_of),
                         optional_of<SourceSpan>(p[3], span_of)};
}

// bridge_assembled(metadata, entities, diagnostics) -> AcisModel. The model
// is taken as described, raw entities only, without the table checks.
PyObject* bridge_assembled(PyObject*, PyObject* args) {
    PyObject *metadata, *entities, *diagnostics;
    if (!PyArg_ParseTuple(args, "OOO", &metadata, &entities, &diagnostics)) return nullptr;
    return guarded([&]() -> PyObject* {
        SabModel model;
        // Parts are converted in argument order. The first malformed one raises, and the partly
        // built model is discarded without bridging.
        model.metadata = metadata_of(metadata);
        for (PyObject* e : items_of(entities)) model.entities.push_back(raw_entity_of(e));
        for (PyObject* d : items_of(diagnostics)) model.diagnostics.push_back(diagnostic_of(d));
        return bridge::model_to_python(std::move(model));
    });
}

// bridge_seconds(data, repeats) -> (fastest conversion in seconds, entity
// count): the bridge alone, timed from a read model to the AcisModel object.
// Reading before and releasing the objects after stay outside the timing.
PyObject* bridge_seconds(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    int repeats = 1;
    if (!PyArg_ParseTuple(args, "Oi", &data, &repeats)) return nullptr;
    ByteView bytes;
    if (!bytes_of(data, bytes)) return nullptr;
    double best = -1;
    std::size_t entities = 0;
    // Each repeat reads afresh because bridging takes the model by move. The read happens before
    // start, and the Ref releases the result after seconds is taken, so only the conversion is
    // timed. With repeats of 0 or less the result is (-1.0, 0).
    for (int i = 0; i < repeats; ++i) {
        auto file = read_sab(bytes, "bench", wide_sab_limits());
        if (!file) return value_error(file.error().text());
        entities = file->model.entities.size();
        const auto start = std::chrono::steady_clock::now();
        plenwick::py::Ref model(bridge::model_to_python(std::move(file->model)));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A NULL from the bridge ends the loop and is returned as is.
        if (!model) return nullptr;
        if (best < 0 || seconds < best) best = seconds;
    }
    return Py_BuildValue("(dn)", best, static_cast<Py_ssize_t>(entities));
}

// null_without_error(*args): fails without setting an exception, as a
// misbehaving extension class might.
PyObject* null_without_error(PyObject*, PyObject*) { return nullptr; }

// The keyword functions take three parameters, so their pointers are cast into the PyCFunction
// slot. METH_KEYWORDS makes Python call them with the kwargs dict as the third argument.
const Registrar kRegistrar{
    {"sab_from_records", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sab_from_records)),
     METH_VARARGS | METH_KEYWORDS,
     "sab_from_records(records, signature='asm4', header=None) -> SAB bytes of the described records"},
    {"bridge_model", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(bridge_model)),
     METH_VARARGS | METH_KEYWORDS,
     "bridge_model(data, domain='bridge-test', drop_optionals=False) -> the objects of the read model"},
    {"sab_exact_splines", sab_exact_splines, METH_VARARGS,
     "sab_exact_splines(rational=False) -> SAB holding one B-spline curve and one B-spline surface"},
    {"bridge_seconds", bridge_seconds, METH_VARARGS,
     "bridge_seconds(data, repeats) -> (fastest conversion in seconds, entity count)"},
    {"null_without_error", null_without_error, METH_VARARGS, "Returns NULL without setting an exception."},
    {"bridge_assembled", bridge_assembled, METH_VARARGS,
     "bridge_assembled(metadata, entities, diagnostics) -> the objects of a directly assembled model"},
};

}  // namespace
}  // namespace plenwick::testkit::py
