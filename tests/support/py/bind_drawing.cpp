// Drawing fixtures and timings for the Python tests and the benchmark.
#include "support/drawing_bench.hpp"
#include "support/drawing_builder.hpp"
#include "support/py/convert.hpp"
#include "support/py/registry.hpp"
#include "drawing/inventory.hpp"

namespace plenwick::testkit::py {
namespace {

namespace dk = testkit::drawing;

// (major) -> bytes of the sample drawing at that major
PyObject* drawing_sample(PyObject*, PyObject* args) {
    int major = 28;
    if (!PyArg_ParseTuple(args, "i", &major)) return nullptr;
    const Bytes doc = dk::build_drawing(dk::sample_drawing(static_cast<std::uint8_t>(major)));
    return new_bytes(doc);
}

// (bytes) -> (status word, framed segments, decoded records, inflated bulk and Meta bytes)
PyObject* drawing_inventory_summary(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    if (!PyArg_ParseTuple(args, "O", &data)) return nullptr;
    ByteView bytes;
    if (!bytes_of(data, bytes)) return nullptr;
    Result<plenwick::drawing::DrawingInventory> inv = Error("");
    Py_BEGIN_ALLOW_THREADS
    inv = plenwick::drawing::inventory_drawing(bytes, "summary", Limits::hard(), DrawingLimits::hard());
    Py_END_ALLOW_THREADS
    if (!inv) return value_error(inv.error_text());
    unsigned long long framed = 0, decoded = 0, inflated = 0;
    for (const auto& seg : inv->segments) {
        if (seg.status != plenwick::drawing::SegmentStatus::framed) continue;
        ++framed;
        decoded += seg.records.size();
        inflated += seg.bulk->inflated_bytes + seg.meta->inflated_bytes;
    }
    const std::string status(word(inv->status));
    return Py_BuildValue("(sKKK)", status.c_str(), framed, decoded, inflated);
}

// ([bytes, ...], repeats) -> dict of figures
PyObject* drawing_bench(PyObject*, PyObject* args) {
    PyObject* list = nullptr;
    int repeats = 3;
    if (!PyArg_ParseTuple(args, "O|i", &list, &repeats)) return nullptr;
    const Py_ssize_t n = PyList_Size(list);
    if (n < 0) return nullptr;
    std::vector<ByteView> docs;
    for (Py_ssize_t i = 0; i < n; ++i) {
        ByteView b;
        if (!bytes_of(PyList_GetItem(list, i), b)) return nullptr;
        docs.push_back(b);
    }
    dk::DrawingBenchFigures f;
    Py_BEGIN_ALLOW_THREADS
    f = dk::run_drawing_bench(docs, repeats);
    Py_END_ALLOW_THREADS
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    return Py_BuildValue("{s:K,s:K,s:K,s:K,s:K,s:K,s:K,s:d,s:d,s:d,s:d}", "drawings", u(f.drawings), "framed_segments",
                         u(f.framed_segments), "records", u(f.records), "decoded_records", u(f.decoded_records),
                         "bulk_bodies", u(f.bulk_bodies), "bulk_inflated_bytes", u(f.bulk_inflated_bytes),
                         "meta_inflated_bytes", u(f.meta_inflated_bytes), "inventory_seconds", f.inventory_seconds,
                         "document_read_seconds", f.document_read_seconds,
                         "bulk_inflate_seconds", f.bulk_inflate_seconds, "all_inflate_seconds", f.all_inflate_seconds);
}

const Registrar kRegistrar{
    {"drawing_sample", drawing_sample, METH_VARARGS, "Bytes of a built drawing with every framed segment type."},
    {"drawing_inventory_summary", drawing_inventory_summary, METH_VARARGS,
     "The drawing inventory of a document: (status, framed segments, decoded records, inflated bytes)."},
    {"drawing_bench", drawing_bench, METH_VARARGS,
     "Timings of the drawing inventory against inflating the same bodies alone."},
};

}  // namespace
}  // namespace plenwick::testkit::py
