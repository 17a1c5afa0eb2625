// _testkit.build_document: whole documents for Python tests and the demo.
#include <string>

#include "convert.hpp"

#include "support/document_builder.hpp"
#include "support/kernel_builder.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::testkit::py {

namespace {

// Looks the name up by exact, case-sensitive match among the five kind names and writes the match
// into kind. Any other name, such as "Part" or "", leaves kind untouched, is reported through
// value_error and returns false, so the caller only has to return nullptr.
bool kind_of(const std::string& name, DocumentKind& kind) {
    static const std::pair<const char*, DocumentKind> kKinds[] = {
        {"part", DocumentKind::part},          {"assembly", DocumentKind::assembly},
        {"drawing", DocumentKind::drawing},    {"presentation", DocumentKind::presentation},
        {"other", DocumentKind::other},
    };
    for (const auto& [n, k] : kKinds) {
        if (name == n) {
            kind = k;
            return true;
        }
    }
    value_error("unknown document kind: " + name);
    return false;
}

// An unsigned integer item of a carrier dict, when present.
template <class T>
bool carrier_field(PyObject* dict, const char* key, T& out) {
    // PyDict_GetItemString gives a borrowed reference, or nullptr when the key is absent. An
    // absent key leaves out at the value CarrierLayout already holds and counts as success.
    PyObject* value = PyDict_GetItemString(dict, key);
    if (!value) return true;
    const unsigned long long v = PyLong_AsUnsignedLongLong(value);
    // PyLong_AsUnsignedLongLong signals failure with an exception rather than a distinct return
    // value, so PyErr_Occurred is what tells a bad item (a negative number, a float, a str) apart
    // from a real value.
    if (PyErr_Occurred()) return false;
    // The cast keeps only the low bits that fit T, so for an 8-bit field 300 becomes 44 without an
    // error.
    out = static_cast<T>(v);
    return true;
}

// Works like carrier_field but for byte strings: an absent key leaves out as it was, and a present
// one is copied into owned Bytes, so the carrier no longer depends on the Python object.
bool bytes_field(PyObject* dict, const char* key, std::optional<Bytes>& out) {
    PyObject* value = PyDict_GetItemString(dict, key);
    if (!value) return true;
    ByteView bytes;
    if (!bytes_of(value, bytes)) return false;
    out = Bytes(bytes.begin(), bytes.end());
    return true;
}

// A carrier from a dict of its stored fields: "sab", "payload", "state",
// "kind", "value", "schema", "selected_key", "enabled", "delta_state",
// "padding", "history_reference", "terminator".
bool carrier_of(PyObject* dict, CarrierLayout& c) {
    if (!PyDict_Check(dict)) {
        PyErr_SetString(PyExc_TypeError, "each kernel must be a dict");
        return false;
    }
    // The && chain stops at the first field that fails, with that field's Python error still set.
    // Fields read before it stay filled, but the caller discards the carrier on failure.
    return bytes_field(dict, "sab", c.sab) && bytes_field(dict, "payload", c.payload) &&
           carrier_field(dict, "state", c.state) && carrier_field(dict, "kind", c.kind) &&
           carrier_field(dict, "value", c.value) && carrier_field(dict, "schema", c.schema) &&
           carrier_field(dict, "selected_key", c.selected_key) && carrier_field(dict, "enabled", c.enabled) &&
           carrier_field(dict, "delta_state", c.delta_state) && carrier_field(dict, "padding", c.padding) &&
           carrier_field(dict, "history_reference", c.history_reference) &&
           carrier_field(dict, "terminator", c.terminator);
}

// A part's B-rep segments from the `kernels`, `brep_major` and `second_brep` arguments.
bool brep_of(PyObject* kernels, unsigned brep_major, bool second, DocumentLayout& layout) {
    BrepSegmentLayout brep;
    // Only the low eight bits of brep_major are kept, so 31 stays 31 and 287 would also give 31.
    brep.major = static_cast<std::uint8_t>(brep_major);
    // Any iterable works, not just a list; a non-iterable fails here with the TypeError set by
    // PyObject_GetIter.
    PyObject* iterator = PyObject_GetIter(kernels);
    if (!iterator) return false;
    while (PyObject* item = PyIter_Next(iterator)) {
        CarrierLayout c;
        const bool ok = carrier_of(item, c);
        // Each item is a new reference from PyIter_Next and is released as soon as it is parsed,
        // since the carrier holds its own copies.
        Py_DECREF(item);
        if (!ok) {
            Py_DECREF(iterator);
            return false;
        }
        brep.carriers.push_back(std::move(c));
    }
    Py_DECREF(iterator);
    // PyIter_Next returns nullptr both at the end and when the iterator raises, so this check
    // tells the two apart.
    if (PyErr_Occurred()) return false;
    layout.brep = brep;
    if (second) {
        // Another B-rep segment, without carriers.
        BrepSegmentLayout other = brep;
        other.id_seed = 0x60;
        other.carriers.clear();
        // The segment list is rebuilt from layout.kind and the new layout.brep, so the kind must
        // already be set before brep_of runs. The carrier-less copy is then appended after the
        // default segments.
        layout.segments = default_segments(layout.kind, layout.brep);
        layout.segments.push_back(brep_segment(other));
    }
    return true;
}

// Every argument is optional; the parsed values fill a default DocumentLayout, which
// testkit::build_document turns into the returned bytes object.
PyObject* build_document(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kw[] = {"kind", "title", "author", "part_number", "properties", "thumbnail",
                               "registry", "databases", "extra_streams", "kernels", "brep_major",
                               "second_brep", nullptr};
    const char* kind_name = "part";
    const char* title = "Bracket";
    const char* author = "plenwick";
    const char* part_number = "BR-0001";
    int properties = 1, thumbnail = 1, registry = 1, databases = 1;
    PyObject* extra = nullptr;
    PyObject* kernels = nullptr;
    unsigned brep_major = 31;
    int second_brep = 0;
    // The format letters follow kw one for one: four str, four predicates, extra_streams and
    // kernels as borrowed objects, brep_major as an unsigned int read without an overflow check,
    // and second_brep as a predicate. The char pointers point into the Python str objects and stay
    // valid for this call.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssssppppOOIp", const_cast<char**>(kw), &kind_name, &title,
                                     &author, &part_number, &properties, &thumbnail, &registry, &databases, &extra,
                                     &kernels, &brep_major, &second_brep))
        return nullptr;
    DocumentLayout layout;
    // This must run before brep_of, because brep_of reads layout.kind when second_brep asks for
    // the extra segment.
    if (!kind_of(kind_name, layout.kind)) return nullptr;
    // The thumbnail flag lives inside the properties, so thumbnail=False only has an effect when
    // properties is true.
    if (properties) layout.properties = DocumentProperties{title, author, part_number, thumbnail != 0};
    else layout.properties.reset();
    layout.registry = registry != 0;
    // When databases is true the layout keeps whatever databases DocumentLayout starts with; when
    // false they are all removed.
    if (!databases) layout.databases.clear();
    // None and an omitted kernels both leave the layout's default B-rep in place.
    if (kernels && kernels != Py_None && !brep_of(kernels, brep_major, second_brep != 0, layout)) return nullptr;
    if (extra && extra != Py_None) {
        if (!PyDict_Check(extra)) {
            PyErr_SetString(PyExc_TypeError, "extra_streams must be a dict of str to bytes");
            return nullptr;
        }
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        // PyDict_Next yields borrowed keys and values in the dict's order. Each key must be a str
        // and each value a bytes-like object, and the first one that is not ends the call with its
        // error set.
        while (PyDict_Next(extra, &pos, &key, &value)) {
            std::string path;
            ByteView bytes;
            if (!utf8_of(key, path) || !bytes_of(value, bytes)) return nullptr;
            layout.extra_streams.emplace_back(std::move(path), Bytes(bytes.begin(), bytes.end()));
        }
    }
    try {
        // C++ exceptions from the builder must not cross into the interpreter, so their text is
        // reported through value_error instead.
        return new_bytes(testkit::build_document(layout));
    } catch (const std::exception& e) {
        return value_error(e.what());
    }
}

// small_solid_sab(save_version=23200) -> the disc-shaped sheet of the SAB fixtures
PyObject* small_solid(PyObject*, PyObject* args) {
    unsigned save_version = 23200;
    if (!PyArg_ParseTuple(args, "|I", &save_version)) return nullptr;
    // Only the save version is chosen by the caller; the signature kind is always Asm4.
    return new_bytes(small_solid_sab(SabSignatureKind::Asm4, save_version));
}

PyObject* delta_state_first(PyObject*, PyObject*) { return new_bytes(delta_state_first_sab()); }

// build_document takes a third kwargs parameter, so it is cast through a plain function pointer to
// the PyCFunction type. METH_KEYWORDS tells Python to call it with that third argument.
Registrar registrar({
    {"build_document", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(build_document)),
     METH_VARARGS | METH_KEYWORDS,
     "build_document(kind='part', title=, author=, part_number=, properties=True, thumbnail=True, "
     "registry=True, databases=True, extra_streams=None, kernels=None, brep_major=31, second_brep=False) -> "
     "bytes of a document; `kernels` is a list of carrier dicts for the part's B-rep segment"},
    {"small_solid_sab", small_solid, METH_VARARGS, "small_solid_sab(save_version=23200) -> SAB bytes of a small solid"},
    {"delta_state_first_sab", delta_state_first, METH_NOARGS,
     "delta_state_first_sab() -> SAB bytes whose record zero is a delta_state"},
});

}  // namespace
}  // namespace plenwick::testkit::py
