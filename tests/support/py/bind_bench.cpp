// _testkit functions over real documents for benchmarks and tests: the
// compressed segment bodies of a document, inflating them alone (the work no
// document read can avoid), the SAB kernels they hold, and the document
// readers that the module does not expose yet, for the scaling benchmark.
#include <string>

#include "convert.hpp"

#include "cfb/compound_file.hpp"
#include "drawing/inventory.hpp"
#include "part/geometry_inventory.hpp"
#include "solid/sab/sab_format.hpp"
#include "solid/sab/sab_reader.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/segment_reader.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::testkit::py {

namespace {

// The compressed body of every segment's Meta stream (after its plain
// header) and bulk stream (after its 18-byte prefix), segment by segment,
// with the stream's name ('M' or 'B' first).
Result<std::vector<std::pair<std::string, Bytes>>> compressed_bodies(ByteView data) {
    auto file = cfb::CompoundFile::open(data);
    if (!file) return Error(file.error_text());
    std::vector<std::string> paths;
    auto walked = file->walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream) paths.push_back(e.path);
        return Ok{};
    });
    if (!walked) return Error(walked.error_text());
    const std::vector<std::string_view> views(paths.begin(), paths.end());
    const rse::StreamBytes read = rse::compound_file_streams(*file, UINT64_MAX);
    std::vector<std::pair<std::string, Bytes>> bodies;
    auto add = [&](std::string_view path, Result<ByteView> (*body_of)(ByteView)) {
        auto bytes = read(path);
        if (!bytes) return;
        auto body = body_of(*bytes);
        if (body && !body->empty())
            bodies.emplace_back(std::string(path.substr(rse::kRseStorage.size())), Bytes(body->begin(), body->end()));
    };
    const rse::SegmentStreamIndex index(views);
    for (const rse::SegmentStreams& s : index.segments()) {
        if (s.has_meta()) add(s.meta_path, rse::meta_compressed_body);
        if (s.has_bulk()) add(s.bulk_path, rse::bulk_compressed_body);
    }
    return bodies;
}

PyObject* bytes_list(const std::vector<ByteView>& items) {
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    for (ByteView b : items) {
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

// segment_bodies(data) -> list of bytes: the compressed Meta and bulk bodies.
PyObject* segment_bodies(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyArg_ParseTuple(args, "y#", &data, &size)) return nullptr;
    auto bodies = compressed_bodies(ByteView(reinterpret_cast<const std::uint8_t*>(data), size));
    if (!bodies) return value_error(bodies.error_text());
    std::vector<ByteView> views;
    for (const auto& [name, body] : *bodies) views.emplace_back(body);
    return bytes_list(views);
}

// stored_kernels(data) -> list of bytes: every SAB kernel in the document's
// inflated bulk bodies that the SAB reader decodes, from its signature to the
// end of the body. Finding kernels by signature is a shortcut for tests and
// benchmarks that want real models; the document reader locates them by their
// carrier records.
PyObject* stored_kernels(PyObject*, PyObject* args) {
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyArg_ParseTuple(args, "y#", &data, &size)) return nullptr;
    auto bodies = compressed_bodies(ByteView(reinterpret_cast<const std::uint8_t*>(data), size));
    if (!bodies) return value_error(bodies.error_text());
    std::vector<Bytes> inflated;
    std::vector<ByteView> kernels;
    for (const auto& [name, body] : *bodies) {
        if (name[0] != 'B') continue;
        std::uint64_t budget = UINT64_MAX;
        auto out = decompress_stream(body, Limits::hard().max_inflated_bytes, budget);
        if (!out) continue;
        inflated.push_back(std::move(out->bytes));
    }
    for (const Bytes& body : inflated) {
        const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
        for (std::size_t at = 0; at + sab::kSignatureBytes <= text.size(); ++at) {
            const std::string_view here = text.substr(at, sab::kSignatureBytes);
            bool signature = false;
            for (const auto& s : sab::kSignatures) signature = signature || here == s.text;
            if (!signature) continue;
            const ByteView kernel = ByteView(body).subspan(at);
            if (sab::read_sab(kernel, "kernel", testkit::wide_sab_limits()).ok()) kernels.push_back(kernel);
        }
    }
    return bytes_list(kernels);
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

// native_reader(reader, data, source_id) -> segments the reader framed, under
// the hard limits, with the interpreter lock released. `reader` is
// "part_geometry" (the part database framing) or "drawing_inventory".
PyObject* native_reader(PyObject*, PyObject* args) {
    const char* reader = nullptr;
    PyObject* data = nullptr;
    const char* source_id = nullptr;
    Py_ssize_t source_id_bytes = 0;
    if (!PyArg_ParseTuple(args, "sOs#", &reader, &data, &source_id, &source_id_bytes)) return nullptr;
    ByteView bytes;
    if (!bytes_of(data, bytes)) return nullptr;
    const std::string_view name(reader);
    const std::string_view id(source_id, static_cast<std::size_t>(source_id_bytes));
    if (name != "part_geometry" && name != "drawing_inventory") return value_error("unknown reader: " + std::string(name));
    Result<std::size_t> segments = Error("");
    Py_BEGIN_ALLOW_THREADS
    if (name == "part_geometry") {
        auto inventory = part::inventory_part_geometry(bytes, id, Limits::hard());
        segments = inventory ? Result<std::size_t>(inventory->segments.size()) : Error(inventory.error_text());
    } else {
        auto inventory = drawing::inventory_drawing(bytes, id, Limits::hard(), DrawingLimits::hard());
        segments = inventory ? Result<std::size_t>(inventory->segments.size()) : Error(inventory.error_text());
    }
    Py_END_ALLOW_THREADS
    if (!segments) return value_error(segments.error_text());
    return PyLong_FromSize_t(*segments);
}

Registrar registrar({
    {"native_reader", native_reader, METH_VARARGS,
     "native_reader(reader, data, source_id) -> segments framed by 'part_geometry' or 'drawing_inventory'"},
    {"segment_bodies", segment_bodies, METH_VARARGS,
     "segment_bodies(data) -> the compressed Meta and bulk bodies of a document"},
    {"stored_kernels", stored_kernels, METH_VARARGS,
     "stored_kernels(data) -> the SAB kernels of a document's bulk bodies that read"},
    {"inflate_bodies", inflate_bodies, METH_O, "inflate_bodies(bodies) -> total inflated bytes"},
});

}  // namespace
}  // namespace plenwick::testkit::py
