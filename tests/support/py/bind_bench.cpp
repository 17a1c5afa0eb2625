// _testkit functions for the benchmarks: the compressed segment bodies of a
// document, and inflating them alone (the work no document read can avoid).
#include <string>

#include "convert.hpp"

#include "cfb/compound_file.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::testkit::py {

namespace {

// segment_bodies(data) -> list of bytes: the compressed body of every Meta
// stream (after its plain header) and bulk stream (after its 18-byte prefix)
// directly under /RSeStorage.
PyObject* segment_bodies(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyArg_ParseTuple(args, "y#", &data, &size)) return nullptr;
    auto file = cfb::CompoundFile::open(ByteView(reinterpret_cast<const std::uint8_t*>(data), size));
    if (!file) return value_error(file.error_text());
    std::vector<Bytes> bodies;
    std::vector<std::string> paths;
    auto walked = file->walk([&](const cfb::Entry& e) -> Status {
        const std::string_view prefix = "/RSeStorage/";
        if (e.type != cfb::EntryType::stream || e.path.rfind(prefix, 0) != 0) return Ok{};
        const std::string_view name = std::string_view(e.path).substr(prefix.size());
        if (name.size() > 1 && name.find('/') == std::string_view::npos && (name[0] == 'M' || name[0] == 'B'))
            paths.push_back(e.path);
        return Ok{};
    });
    if (!walked) return value_error(walked.error_text());
    for (const std::string& path : paths) {
        auto bytes = read_stream_limited(*file, path, UINT64_MAX);
        if (!bytes) continue;
        std::size_t offset = 18;
        if (path[12] == 'M') {
            auto meta = rse::parse_meta_stream_default(*bytes, Limits::hard());
            if (!meta) continue;
            offset = meta->body_offset;
        }
        if (bytes->size() > offset) bodies.emplace_back(bytes->begin() + offset, bytes->end());
    }
    PyObject* list = PyList_New(0);
    for (const Bytes& b : bodies) {
        PyObject* item = new_bytes(b);
        if (!item || PyList_Append(list, item) != 0) {
            Py_XDECREF(item);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(item);
    }
    return list;
}

// inflate_bodies(list of bytes) -> inflated byte count, with the lock released.
PyObject* inflate_bodies(PyObject*, PyObject* list) {
    std::vector<ByteView> bodies;
    const Py_ssize_t n = PyList_Size(list);
    if (n < 0) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        ByteView b;
        if (!bytes_of(PyList_GetItem(list, i), b)) return nullptr;
        bodies.push_back(b);
    }
    std::uint64_t total = 0;
    Py_BEGIN_ALLOW_THREADS
    for (ByteView body : bodies) {
        std::uint64_t budget = UINT64_MAX;
        auto inflated = decompress_stream(body, UINT64_MAX, budget);
        if (inflated) total += inflated->bytes.size();
    }
    Py_END_ALLOW_THREADS
    return PyLong_FromUnsignedLongLong(total);
}

Registrar registrar({
    {"segment_bodies", segment_bodies, METH_VARARGS,
     "segment_bodies(data) -> the compressed Meta and bulk bodies of a document"},
    {"inflate_bodies", inflate_bodies, METH_O, "inflate_bodies(bodies) -> total inflated bytes"},
});

}  // namespace
}  // namespace plenwick::testkit::py
