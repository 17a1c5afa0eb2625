// _testkit functions for property sets and thumbnails: decode streams with
// the project's readers (for comparison with other readers in tests) and
// build a sample stream with the fixture builder.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert.hpp"

#include "support/property_builder.hpp"
#include "support/property_probe.hpp"

namespace plenwick::testkit::py {

namespace {

using namespace testkit::props;

// read_property_set_stream_json(data: bytes, path: str) -> str
PyObject* read_property_set_stream_json(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "y#s", &data, &size, &path)) return nullptr;
    std::string json;
    Py_BEGIN_ALLOW_THREADS
    PropertyProbe probe;
    probe.add_stream(ByteView(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)), path);
    json = probe.json();
    Py_END_ALLOW_THREADS
    return new_str(json);
}

ByteView view_of(const char* data, Py_ssize_t size) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
}

// read_property_sets_json(data: bytes) -> str: every property-set stream of
// the compound file, read through the project's compound-file reader.
PyObject* read_property_sets_json(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyArg_ParseTuple(args, "y#", &data, &size)) return nullptr;
    std::optional<Result<PropertyProbe>> probe;
    std::string json;
    Py_BEGIN_ALLOW_THREADS
    probe.emplace(probe_document(view_of(data, size)));
    if (probe->ok()) json = (*probe)->json();
    Py_END_ALLOW_THREADS
    if (!probe->ok()) {
        PyErr_SetString(PyExc_ValueError, probe->error_text().c_str());
        return nullptr;
    }
    return new_str(json);
}

// read_thumbnail(data: bytes) -> (status, png or None, width, height): the
// document's first thumbnail ("decoded"), else the first refusal's text, else
// "missing".
PyObject* read_thumbnail(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyArg_ParseTuple(args, "y#", &data, &size)) return nullptr;
    auto probe = probe_document(view_of(data, size));
    if (!probe.ok()) {
        PyErr_SetString(PyExc_ValueError, probe.error_text().c_str());
        return nullptr;
    }
    if (!probe->thumbnails().empty()) {
        const thumbnail::Thumbnail& t = probe->thumbnails().front();
        return Py_BuildValue("(sy#II)", "decoded", reinterpret_cast<const char*>(t.data.data()),
                             static_cast<Py_ssize_t>(t.data.size()), t.width, t.height);
    }
    const char* status = probe->thumbnail_failures().empty() ? "missing"
                                                             : probe->thumbnail_failures().front().message.c_str();
    return Py_BuildValue("(sOII)", status, Py_None, 0u, 0u);
}

// decode_property_streams(streams: list[tuple[bytes, str]]) -> (sets,
// properties, thumbnails): decodes every stream with one budget per stream
// and only counts what it found (for timing the decoders alone).
PyObject* decode_property_streams(PyObject*, PyObject* args) {
    PyObject* list = nullptr;
    if (!PyArg_ParseTuple(args, "O", &list)) return nullptr;
    std::vector<std::pair<ByteView, std::string>> streams;
    PyObject* iter = PyObject_GetIter(list);
    if (!iter) return nullptr;
    while (PyObject* item = PyIter_Next(iter)) {
        const char* data = nullptr;
        Py_ssize_t size = 0;
        const char* path = nullptr;
        const bool ok = PyArg_ParseTuple(item, "y#s", &data, &size, &path);
        if (ok) streams.emplace_back(view_of(data, size), path);
        Py_DECREF(item);
        if (!ok) {
            Py_DECREF(iter);
            return nullptr;
        }
    }
    Py_DECREF(iter);
    if (PyErr_Occurred()) return nullptr;
    unsigned long long sets = 0, properties = 0, thumbnails = 0;
    Py_BEGIN_ALLOW_THREADS
    for (const auto& [bytes, path] : streams) {
        PropertyProbe probe;
        probe.add_stream(bytes, path);
        sets += probe.sets().size();
        for (const auto& set : probe.sets()) properties += set.properties.size();
        thumbnails += probe.thumbnails().size();
    }
    Py_END_ALLOW_THREADS
    return Py_BuildValue("(KKK)", sets, properties, thumbnails);
}

// sample_property_set_stream() -> bytes: a summary section (code page 1252,
// title, author, a file time) and a thumbnail section holding a 5 x 4 PNG.
PyObject* sample_property_set_stream(PyObject*, PyObject*) {
    const Bytes png = build_png({.width = 5, .height = 4});
    StreamLayout layout;
    layout.sections = {
        {std::string(kSummaryInformation),
         {{1, code_page(1252)}, {2, lpstr("Bracket")}, {4, lpstr("Ad\xe9le")},
          {12, typed(VT_FILETIME, le64(132223104000000000ULL))}}},
        {std::string(kThumbnailSet), {{1, code_page(1200)}, {17, thumbnail_value(5, 4, png)}}},
    };
    const Bytes bytes = build_property_set_stream(layout).bytes;
    return new_bytes(bytes);
}

Registrar registrar({
    {"read_property_sets_json", read_property_sets_json, METH_VARARGS,
     "Decodes every property-set stream of a compound file; JSON as read_property_set_stream_json."},
    {"read_thumbnail", read_thumbnail, METH_VARARGS,
     "The document's thumbnail: (status, png bytes or None, width, height)."},
    {"read_property_set_stream_json", read_property_set_stream_json, METH_VARARGS,
     "Decodes one property-set stream; returns the sets, failures, thumbnails and diagnostics as JSON."},
    {"decode_property_streams", decode_property_streams, METH_VARARGS,
     "Decodes (bytes, path) property-set streams; returns (sets, properties, thumbnails) counts."},
    {"sample_property_set_stream", sample_property_set_stream, METH_NOARGS,
     "A property-set stream built by the fixture builder."},
});

}  // namespace
}  // namespace plenwick::testkit::py
