// Drawing fixtures and timings for the Python tests and the benchmark.
#include "support/drawing_bench.hpp"
#include "support/drawing_builder.hpp"
#include "support/drawing_images.hpp"
#include "support/py/convert.hpp"
#include "support/py/registry.hpp"
#include "drawing/inventory.hpp"
#include "storage/rse/storage_name.hpp"

namespace plenwick::testkit::py {
namespace {

namespace dk = testkit::drawing;

// (major[, revision table bytes]) -> bytes of the sample drawing at that
// major, with the database's revision table stream when one is given
PyObject* drawing_sample(PyObject*, PyObject* args) {
    int major = 28;
    PyObject* revisions = nullptr;
    // major is required and revisions is optional; revisions is a borrowed reference that args
    // keeps alive for the call.
    if (!PyArg_ParseTuple(args, "i|O", &major, &revisions)) return nullptr;
    // The int is narrowed to one byte, so values outside 0 to 255 wrap; for example, 284 gives 28.
    auto streams = dk::drawing_streams(dk::sample_drawing(static_cast<std::uint8_t>(major)));
    if (revisions) {
        ByteView bytes;
        if (!bytes_of(revisions, bytes)) return nullptr;
        // The revision table bytes are copied and appended after the sample's own streams, under
        // kRevisionTablePath.
        streams.emplace_back(std::string(plenwick::rse::kRevisionTablePath), Bytes(bytes.begin(), bytes.end()));
    }
    // Unlike sheet_drawing, this function assembles the document from a stream list through
    // drawing_document and testkit::build_document.
    return new_bytes(testkit::build_document(dk::drawing_document(std::move(streams))));
}

// (major) -> bytes of a drawing whose one sheet is bound to its sheet space
PyObject* sheet_drawing(PyObject*, PyObject* args) {
    int major = 28;
    if (!PyArg_ParseTuple(args, "i", &major)) return nullptr;
    const Bytes doc = dk::build_drawing(dk::sheet_drawing(static_cast<std::uint8_t>(major)));
    return new_bytes(doc);
}

// (major, rows, columns, pixel bytes) -> bytes of the sheet drawing with a
// saved view whose bitmap holds these stored rows of RGBA pixels
PyObject* saved_view_drawing(PyObject*, PyObject* args) {
    int major = 28;
    unsigned int rows = 0, columns = 0;
    PyObject* data = nullptr;
    // All four arguments are required; rows and columns use the "I" format, which does not check
    // for overflow.
    if (!PyArg_ParseTuple(args, "iIIO", &major, &rows, &columns, &data)) return nullptr;
    ByteView bytes;
    if (!bytes_of(data, bytes)) return nullptr;
    // Each pixel takes four bytes, so 2 rows of 3 columns need 24 bytes, giving 6 pixels. The
    // pixel count is not checked against rows times columns here.
    if (bytes.size() % 4 != 0) return value_error("pixel bytes come in fours");
    std::vector<dk::Rgba> pixels(bytes.size() / 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
    const auto m = static_cast<std::uint8_t>(major);
    // The bitmap record and the drawing are built with the same one-byte major.
    const Bytes doc = dk::build_drawing(dk::saved_view_drawing(m, dk::view_bitmap_record(m, rows, columns, pixels)));
    return new_bytes(doc);
}

// (bytes) -> (status word, framed segments, decoded records, inflated bulk and Meta bytes)
PyObject* drawing_inventory_summary(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    if (!PyArg_ParseTuple(args, "O", &data)) return nullptr;
    ByteView bytes;
    if (!bytes_of(data, bytes)) return nullptr;
    // The Result starts as an error and is assigned by the inventory call below.
    Result<plenwick::drawing::DrawingInventory> inv = Error("");
    // The GIL is released only around C++ work; bytes still points into the Python object, which
    // args keeps alive for the whole call.
    Py_BEGIN_ALLOW_THREADS
    inv = plenwick::drawing::inventory_drawing(bytes, "summary", Limits::hard(), DrawingLimits::hard());
    Py_END_ALLOW_THREADS
    if (!inv) return value_error(inv.error_text());
    unsigned long long framed = 0, decoded = 0, inflated = 0;
    // Only framed segments are counted. Their records add to decoded, and their bulk and Meta
    // bodies add their inflated sizes, so 2 framed segments holding 5 and 3 records report 8
    // decoded.
    for (const auto& seg : inv->segments) {
        if (seg.status != plenwick::drawing::SegmentStatus::framed) continue;
        ++framed;
        decoded += seg.records.size();
        inflated += seg.bulk->inflated_bytes + seg.meta->inflated_bytes;
    }
    // The status word is copied into a std::string so that Py_BuildValue gets a null-terminated C
    // string.
    const std::string status(word(inv->status));
    return Py_BuildValue("(sKKK)", status.c_str(), framed, decoded, inflated);
}

// ([bytes, ...], repeats): the documents as views into the bytes objects.
bool bench_arguments(PyObject* args, std::vector<ByteView>& docs, int& repeats) {
    // repeats keeps the caller's default when it is omitted.
    PyObject* list = nullptr;
    if (!PyArg_ParseTuple(args, "O|i", &list, &repeats)) return false;
    // PyList_Size returns -1 with an exception set when the argument is not a list, which ends the
    // call here.
    const Py_ssize_t n = PyList_Size(list);
    if (n < 0) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        ByteView b;
        // The views point into the bytes objects of the list, which stay alive while args holds
        // the list.
        if (!bytes_of(PyList_GetItem(list, i), b)) return false;
        docs.push_back(b);
    }
    return true;
}

// ([bytes, ...], repeats) -> dict of figures
PyObject* drawing_bench(PyObject*, PyObject* args) {
    std::vector<ByteView> docs;
    int repeats = 3;
    if (!bench_arguments(args, docs, repeats)) return nullptr;
    dk::DrawingBenchFigures f;
    // The bench runs without the GIL; the documents are views into Python bytes objects.
    Py_BEGIN_ALLOW_THREADS
    f = dk::run_drawing_bench(docs, repeats);
    Py_END_ALLOW_THREADS
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    // Seven counts use K and four timings use d, in the same order as the format string.
    return Py_BuildValue("{s:K,s:K,s:K,s:K,s:K,s:K,s:K,s:d,s:d,s:d,s:d}", "drawings", u(f.drawings), "framed_segments",
                         u(f.framed_segments), "records", u(f.records), "decoded_records", u(f.decoded_records),
                         "bulk_bodies", u(f.bulk_bodies), "bulk_inflated_bytes", u(f.bulk_inflated_bytes),
                         "meta_inflated_bytes", u(f.meta_inflated_bytes), "inventory_seconds", f.inventory_seconds,
                         "document_read_seconds", f.document_read_seconds,
                         "bulk_inflate_seconds", f.bulk_inflate_seconds, "all_inflate_seconds", f.all_inflate_seconds);
}

// ([bytes, ...], repeats) -> dict of figures
PyObject* display_bench(PyObject*, PyObject* args) {
    std::vector<ByteView> docs;
    int repeats = 3;
    if (!bench_arguments(args, docs, repeats)) return nullptr;
    dk::DisplayBenchFigures f;
    Py_BEGIN_ALLOW_THREADS
    f = dk::run_display_bench(docs, repeats);
    Py_END_ALLOW_THREADS
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    // Counts use K and the two timings use d; the letters must stay in the same order as the key
    // and value pairs.
    return Py_BuildValue("{s:K,s:K,s:K,s:K,s:d,s:d,s:K,s:K,s:K,s:K,s:K}", "drawings", u(f.drawings), "sheets",
                         u(f.sheets), "items", u(f.items), "omitted", u(f.omitted), "walk_seconds", f.walk_seconds,
                         "slowest_drawing_seconds", f.slowest_drawing_seconds, "largest_drawing_bytes",
                         u(f.largest_drawing_bytes), "largest_drawing_items", u(f.largest_drawing_items),
                         "largest_visits_used", u(f.largest_visits_used), "visits_limit", u(f.visits_limit),
                         "most_visits_used", u(f.most_visits_used));
}

// Each entry gives the Python name, the function, its calling convention and the docstring.
const Registrar kRegistrar{
    {"drawing_sample", drawing_sample, METH_VARARGS,
     "Bytes of a built drawing with every framed segment type, and the revision table stream when one is given."},
    {"sheet_drawing", sheet_drawing, METH_VARARGS,
     "Bytes of a built drawing whose one sheet is bound to its sheet space, with display items in that space."},
    {"saved_view_drawing", saved_view_drawing, METH_VARARGS,
     "Bytes of the one-sheet drawing with a saved view whose bitmap holds the given rows of RGBA pixels."},
    {"drawing_inventory_summary", drawing_inventory_summary, METH_VARARGS,
     "The drawing inventory of a document: (status, framed segments, decoded records, inflated bytes)."},
    {"drawing_bench", drawing_bench, METH_VARARGS,
     "Timings of the drawing inventory against inflating the same bodies alone."},
    {"display_bench", display_bench, METH_VARARGS,
     "Timings of walking every sheet of the drawings to their display items."},
};

}  // namespace
}  // namespace plenwick::testkit::py
