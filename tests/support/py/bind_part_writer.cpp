// _testkit.part_writer_steps: the part writer's seconds per step, for the
// part writer benchmark.
#include "convert.hpp"

#include "support/part_writer_bench.hpp"

namespace plenwick::testkit::py {
namespace {

// Times the part writer over the specification text and returns a dict of seconds per step plus
// the written byte count. "s#" reads the str's UTF-8 together with its length, so the view needs
// no terminating null; repeats is required.
PyObject* part_writer_steps(PyObject*, PyObject* args) {
    const char* text = nullptr;
    Py_ssize_t length = 0;
    int repeats = 1;
    if (!PyArg_ParseTuple(args, "s#i", &text, &length, &repeats)) return nullptr;
    // The Result starts as an error and is replaced by the timing result; the GIL is released only
    // around time_part_writer.
    Result<PartWriterSteps> steps = Error("not run");
    Py_BEGIN_ALLOW_THREADS
    steps = time_part_writer(std::string_view(text, static_cast<std::size_t>(length)), repeats);
    Py_END_ALLOW_THREADS
    if (!steps) return value_error(steps.error_text());
    const PartWriterSteps& t = *steps;
    return Py_BuildValue("{s:d,s:d,s:d,s:d,s:d,s:d,s:d,s:d,s:n}", "total", t.total, "specification", t.specification,
                         "profile parsing", t.profile, "authoring", t.authoring, "records", t.records, "streams",
                         t.streams, "compression", t.compression, "self-read", t.self_read, "bytes",
                         static_cast<Py_ssize_t>(t.bytes));
}

const Registrar kRegistrar{
    {"part_writer_steps", part_writer_steps, METH_VARARGS,
     "part_writer_steps(specification, repeats) -> best seconds of the whole write and of each step"},
};

}  // namespace
}  // namespace plenwick::testkit::py
