// _testkit.build_document: whole documents for Python tests and the demo.
#include <string>

#include "convert.hpp"

#include "support/document_builder.hpp"

namespace plenwick::testkit::py {

namespace {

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

PyObject* build_document(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* kw[] = {"kind", "title", "author", "part_number", "properties", "thumbnail",
                               "registry", "databases", "extra_streams", nullptr};
    const char* kind_name = "part";
    const char* title = "Bracket";
    const char* author = "plenwick";
    const char* part_number = "BR-0001";
    int properties = 1, thumbnail = 1, registry = 1, databases = 1;
    PyObject* extra = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssssppppO", const_cast<char**>(kw), &kind_name, &title,
                                     &author, &part_number, &properties, &thumbnail, &registry, &databases, &extra))
        return nullptr;
    DocumentSpec spec;
    if (!kind_of(kind_name, spec.kind)) return nullptr;
    if (properties) spec.properties = DocumentProperties{title, author, part_number, thumbnail != 0};
    else spec.properties.reset();
    spec.registry = registry != 0;
    if (!databases) spec.databases.clear();
    if (extra && extra != Py_None) {
        if (!PyDict_Check(extra)) {
            PyErr_SetString(PyExc_TypeError, "extra_streams must be a dict of str to bytes");
            return nullptr;
        }
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(extra, &pos, &key, &value)) {
            std::string path;
            ByteView bytes;
            if (!utf8_of(key, path) || !bytes_of(value, bytes)) return nullptr;
            spec.extra_streams.emplace_back(std::move(path), Bytes(bytes.begin(), bytes.end()));
        }
    }
    try {
        return new_bytes(testkit::build_document(spec));
    } catch (const std::exception& e) {
        return value_error(e.what());
    }
}

Registrar registrar({
    {"build_document", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(build_document)),
     METH_VARARGS | METH_KEYWORDS,
     "build_document(kind='part', title=, author=, part_number=, properties=True, thumbnail=True, "
     "registry=True, databases=True, extra_streams=None) -> bytes of a document"},
});

}  // namespace
}  // namespace plenwick::testkit::py
