// _testkit functions of the SAB area: synthetic inputs, a summary of a read
// and a timed read loop for the throughput bench.
#include <chrono>
#include <string>

#include "convert.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/sab_fixtures.hpp"

namespace plenwick::testkit::py {

namespace {

using namespace plenwick::sab;

// Large enough for every synthetic input: the budgets are tested natively, not here.
SabLimits bench_limits() { return {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX, 64}; }

// sab_synthetic(min_bytes, width=4) -> bytes
PyObject* sab_synthetic(PyObject*, PyObject* args) {
    unsigned long long min_bytes = 0;
    int width = 4;
    if (!PyArg_ParseTuple(args, "K|i", &min_bytes, &width)) return nullptr;
    if (width != 4 && width != 8) {
        PyErr_SetString(PyExc_ValueError, "width must be 4 or 8");
        return nullptr;
    }
    Bytes data;
    Py_BEGIN_ALLOW_THREADS
    data = synthetic_sab(min_bytes, width == 8 ? SabSignatureKind::Asm8 : SabSignatureKind::Asm4);
    Py_END_ALLOW_THREADS
    return new_bytes(data);
}

// sab_read_summary(data, domain) -> (entities, typed entities, diagnostic codes); ValueError with the reader's text.
PyObject* sab_read_summary(PyObject*, PyObject* args) {
    PyObject* obj = nullptr;
    const char* domain = nullptr;
    if (!PyArg_ParseTuple(args, "Os", &obj, &domain)) return nullptr;
    ByteView data;
    if (!bytes_of(obj, data)) return nullptr;
    auto r = read_sab(data, domain, bench_limits());
    if (!r.ok()) {
        PyErr_SetString(PyExc_ValueError, r.error().text().c_str());
        return nullptr;
    }
    std::size_t typed = 0;
    for (const auto& e : r->model.entities) typed += !is_raw(e);
    PyObject* codes = PyList_New(0);
    for (const auto& d : r->model.diagnostics) {
        PyObject* code = PyUnicode_FromString(d.code.c_str());
        PyList_Append(codes, code);
        Py_DECREF(code);
    }
    return Py_BuildValue("(nnN)", static_cast<Py_ssize_t>(r->model.entities.size()), static_cast<Py_ssize_t>(typed),
                         codes);
}

// sab_read_seconds(data, repeats) -> the fastest of `repeats` reads, in seconds.
PyObject* sab_read_seconds(PyObject*, PyObject* args) {
    PyObject* obj = nullptr;
    int repeats = 1;
    if (!PyArg_ParseTuple(args, "Oi", &obj, &repeats)) return nullptr;
    ByteView data;
    if (!bytes_of(obj, data)) return nullptr;
    double best = -1;
    std::string failure;
    Py_BEGIN_ALLOW_THREADS
    for (int i = 0; i < repeats && failure.empty(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto r = read_sab(data, "bench", bench_limits());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r.ok()) failure = r.error().text();
        if (best < 0 || seconds < best) best = seconds;
    }
    Py_END_ALLOW_THREADS
    if (!failure.empty()) {
        PyErr_SetString(PyExc_ValueError, failure.c_str());
        return nullptr;
    }
    return PyFloat_FromDouble(best);
}

const Registrar kRegistrar{
    {"sab_synthetic", sab_synthetic, METH_VARARGS, "Synthetic SAB of square faces, at least min_bytes long."},
    {"sab_read_summary", sab_read_summary, METH_VARARGS, "Entity and typed counts and diagnostic codes of a read."},
    {"sab_read_seconds", sab_read_seconds, METH_VARARGS, "The fastest of repeated reads, in seconds."},
};

}  // namespace
}  // namespace plenwick::testkit::py
