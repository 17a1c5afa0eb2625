// _testkit functions of the segment database: build a database's streams
// from a description, survey a database through the stream readers, and
// time the readers over many documents.
#include <map>
#include <string>

#include "convert.hpp"
#include "support/rse_bench.hpp"
#include "support/rse_builder.hpp"
#include "support/rse_survey.hpp"

namespace plenwick::testkit::py {

namespace {

namespace tk = testkit::rse;

// Copies of the bytes of a bytes object.
bool read_bytes(PyObject* obj, Bytes& out) {
    // The bytes are copied, so out stays valid after the Python object is released.
    ByteView view;
    if (!bytes_of(obj, view)) return false;
    out.assign(view.begin(), view.end());
    return true;
}

bool read_guid(PyObject* obj, GuidBytes& out) {
    ByteView view;
    if (!bytes_of(obj, view)) return false;
    // Exactly 16 bytes are accepted; anything shorter or longer raises ValueError.
    if (view.size() != 16) {
        PyErr_SetString(PyExc_ValueError, "a GUID is 16 bytes");
        return false;
    }
    std::copy(view.begin(), view.end(), out.begin());
    return true;
}

// Item getter for a dict of str keys; borrowed, nullptr with an error set when missing.
PyObject* field(PyObject* dict, const char* key) {
    PyObject* v = PyDict_GetItemString(dict, key);
    // The error carries the missing key as the KeyError's argument.
    if (!v) PyErr_Format(PyExc_KeyError, "%s", key);
    return v;
}

// One segment: {"name", "type_name", "id" (16 bytes), "major", "codec",
// "records": [(type guid (16 bytes), payload bytes), ...]}.
bool read_segment(PyObject* dict, tk::SegmentLayout& layout) {
    PyObject *name, *type_name, *id, *major, *codec, *records;
    // The six keys are looked up in order, and the first missing one ends the read with its
    // KeyError.
    if (!(name = field(dict, "name")) || !(type_name = field(dict, "type_name")) || !(id = field(dict, "id")) ||
        !(major = field(dict, "major")) || !(codec = field(dict, "codec")) || !(records = field(dict, "records"))) {
        return false;
    }
    std::string codec_name;
    if (!utf8_of(name, layout.name) || !utf8_of(type_name, layout.type_name) || !read_guid(id, layout.segment_id) ||
        !utf8_of(codec, codec_name)) {
        return false;
    }
    // Only the exact string "zlib" selects zlib; every other codec name, including misspellings,
    // gives zstd.
    layout.codec = codec_name == "zlib" ? tk::Codec::zlib : tk::Codec::zstd;
    long m = PyLong_AsLong(major);
    // PyLong_AsLong returns -1 with an exception set on failure, so the m < 0 branch also covers
    // non-integers. PyErr_Occurred keeps that error instead of replacing it, while 256 gives
    // "major is one byte".
    if (m < 0 || m > 255) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "major is one byte");
        return false;
    }
    layout.major = static_cast<std::uint8_t>(m);
    // records must be a list; PyList_Size sets an error and returns -1 for anything else.
    Py_ssize_t count = PyList_Size(records);
    if (count < 0) return false;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GetItem(records, i);
        GuidBytes type_guid{};
        tk::BulkRecordLayout rec;
        if (!PyTuple_Check(item) || PyTuple_Size(item) != 2) {
            PyErr_SetString(PyExc_TypeError, "a record is (type guid, payload)");
            return false;
        }
        if (!read_guid(PyTuple_GetItem(item, 0), type_guid) || !read_bytes(PyTuple_GetItem(item, 1), rec.payload)) {
            return false;
        }
        // Each distinct type GUID gets one type table entry, and the record's type word is that
        // entry's index. For example, GUIDs A, B, A give a table of A and B and type words 0, 1,
        // 0.
        std::size_t index = layout.type_table.size();
        for (std::size_t t = 0; t < layout.type_table.size(); ++t) {
            if (layout.type_table[t].guid == type_guid) index = t;
        }
        if (index == layout.type_table.size()) layout.type_table.push_back({type_guid});
        rec.type_word = static_cast<std::uint32_t>(index);
        // Every record gets a trailer flag of zero.
        rec.trailer.flag = 0;
        layout.records.push_back(std::move(rec));
    }
    return true;
}

// Takes a list of segment dicts, builds the database with tk::segment_database and returns a dict
// of stream path to bytes. The first bad segment ends the call with its error set.
PyObject* rse_segment_database(PyObject*, PyObject* args) {
    PyObject* list = nullptr;
    if (!PyArg_ParseTuple(args, "O", &list)) return nullptr;
    std::vector<tk::SegmentLayout> layouts;
    Py_ssize_t count = PyList_Size(list);
    if (count < 0) return nullptr;
    for (Py_ssize_t i = 0; i < count; ++i) {
        tk::SegmentLayout layout;
        if (!read_segment(PyList_GetItem(list, i), layout)) return nullptr;
        layouts.push_back(std::move(layout));
    }
    PyObject* out = PyDict_New();
    for (const auto& [path, bytes] : tk::segment_database(layouts)) {
        PyObject* value = new_bytes(bytes);
        // PyDict_SetItemString does not take over the value's reference, so the local one is
        // dropped right after.
        PyDict_SetItemString(out, path.c_str(), value);
        Py_DECREF(value);
    }
    return out;
}

bool read_stream_map(PyObject* dict, tk::StreamMap& out) {
    // PyDict_Items gives a new list of (key, value) tuples, which is released below whether or not
    // the loop succeeds.
    PyObject* items = PyDict_Items(dict);
    if (!items) return false;
    bool ok = true;
    // The loop stops at the first key that is not a str or value that is not bytes-like, leaving
    // that error set.
    for (Py_ssize_t i = 0; ok && i < PyList_Size(items); ++i) {
        PyObject* kv = PyList_GetItem(items, i);
        std::string path;
        Bytes bytes;
        ok = utf8_of(PyTuple_GetItem(kv, 0), path) && read_bytes(PyTuple_GetItem(kv, 1), bytes);
        if (ok) out[path] = std::move(bytes);
    }
    Py_DECREF(items);
    return ok;
}

PyObject* segment_outcome(const tk::SegmentOutcome& s) {
    // A missing major is reported as -1, and token_matches_id becomes a Python bool through the O
    // format, which adds its own reference.
    return Py_BuildValue("{s:s,s:s,s:i,s:s,s:s,s:s,s:K,s:K,s:K,s:O,s:s,s:s}", "token", s.token.c_str(), "type_name",
                         s.type_name.c_str(), "major", s.major ? static_cast<int>(*s.major) : -1, "meta_mark",
                         s.meta_mark.c_str(), "meta_codec", s.meta_codec.c_str(), "bulk_codec", s.bulk_codec.c_str(),
                         "meta_inflated", static_cast<unsigned long long>(s.meta_inflated), "bulk_inflated",
                         static_cast<unsigned long long>(s.bulk_inflated), "records",
                         static_cast<unsigned long long>(s.records), "token_matches_id",
                         s.token_matches_id ? Py_True : Py_False, "error", s.error.c_str(), "error_stream",
                         s.error_stream.c_str());
}

// ({path: bytes}) -> (summary text, [segment outcome dicts])
PyObject* rse_survey(PyObject*, PyObject* args) {
    PyObject* dict = nullptr;
    if (!PyArg_ParseTuple(args, "O", &dict)) return nullptr;
    tk::StreamMap streams;
    if (!read_stream_map(dict, streams)) return nullptr;
    std::vector<std::string> paths;
    for (const auto& kv : streams) paths.push_back(kv.first);
    // The reader captures streams by reference and returns a copy of the bytes stored under the
    // requested path; at throws std::out_of_range for a path not in the map.
    auto outcome = tk::survey_segment_database(
        paths, [&](std::string_view p) -> Result<Bytes> { return streams.at(std::string(p)); }, Limits::hard());
    PyObject* segments = PyList_New(0);
    for (const auto& s : outcome.segments) {
        PyObject* o = segment_outcome(s);
        // PyList_Append adds its own reference, so the local one is dropped.
        PyList_Append(segments, o);
        Py_DECREF(o);
    }
    // The O format takes a new reference to segments, so the local one is released after the tuple
    // is built.
    PyObject* result = Py_BuildValue("(sO)", outcome.summary().c_str(), segments);
    Py_DECREF(segments);
    return result;
}

// ([{path: bytes}, ...], repeats) -> dict of figures
PyObject* rse_bench(PyObject*, PyObject* args) {
    PyObject* list = nullptr;
    int repeats = 3;
    // repeats defaults to 3; each list item is a {path: bytes} dict copied into a StreamMap.
    if (!PyArg_ParseTuple(args, "O|i", &list, &repeats)) return nullptr;
    std::vector<tk::StreamMap> docs;
    Py_ssize_t n = PyList_Size(list);
    if (n < 0) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        tk::StreamMap m;
        if (!read_stream_map(PyList_GetItem(list, i), m)) return nullptr;
        docs.push_back(std::move(m));
    }
    tk::BenchFigures f;
    // The streams are owned copies, so the bench runs without the GIL and without touching Python
    // objects.
    Py_BEGIN_ALLOW_THREADS
    f = tk::run_rse_bench(docs, repeats);
    Py_END_ALLOW_THREADS
    return Py_BuildValue("{s:K,s:K,s:K,s:d,s:d,s:d}", "bodies", static_cast<unsigned long long>(f.bodies),
                         "compressed_bytes", static_cast<unsigned long long>(f.compressed_bytes), "inflated_bytes",
                         static_cast<unsigned long long>(f.inflated_bytes), "stream_inflate_seconds",
                         f.stream_inflate_seconds, "oneshot_inflate_seconds", f.oneshot_inflate_seconds,
                         "decode_seconds", f.decode_seconds);
}

// Each entry follows method table order: Python name, function, flags, docstring.
const Registrar kRegistrar{
    {"rse_bench", rse_bench, METH_VARARGS,
     "Timings of segment-body inflation and segment-database decoding over documents given as {path: bytes}."},
    {"rse_survey", rse_survey, METH_VARARGS,
     "Survey of a segment database given as {path: bytes}: (summary, segment outcomes)."},
    {"rse_segment_database", rse_segment_database, METH_VARARGS,
     "Stream path -> bytes of a segment database built from a list of segment dicts."},
};

}  // namespace
}  // namespace plenwick::testkit::py
