// _testkit.build_assembly and build_part_with_ufrx: documents that
// inspect_assembly reads, for Python tests, benchmarks and the demo.
#include "convert.hpp"

#include "support/assembly_builder.hpp"

namespace plenwick::testkit::py {

namespace {

// build_assembly(occurrences=2, suppressed=False, part_class=False, databases=True)
PyObject* build_assembly(PyObject*, PyObject* args, PyObject* kwargs) {
    // "|Ippp" makes every argument optional: occurrences is an unsigned int and the other three
    // are Python truth values; the keyword list must end with nullptr.
    static const char* kw[] = {"occurrences", "suppressed", "part_class", "databases", nullptr};
    unsigned occurrences = 2;
    int suppressed = 0, part_class = 0, databases = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Ippp", const_cast<char**>(kw), &occurrences, &suppressed,
                                     &part_class, &databases))
        return nullptr;
    try {
        assembly::AssemblyLayout layout = assembly::placed_assembly(occurrences);
        // suppressed writes 0x2000 only into the first state word of the first reference.
        if (suppressed) layout.ufrx.references[0].state[0] = 0x2000;
        if (part_class) layout.kind = DocumentKind::part;
        if (!databases) layout.databases.clear();
        return new_bytes(assembly::build_assembly(layout));
    } catch (const std::exception& e) {
        return value_error(e.what());
    }
}

PyObject* build_part_with_ufrx(PyObject*, PyObject*) {
    try {
        return new_bytes(build_document(assembly::part_with_ufrx()));
    } catch (const std::exception& e) {
        return value_error(e.what());
    }
}

// build_assembly takes keywords, so its three-argument pointer is cast to PyCFunction by way of
// void(*)(), as METH_VARARGS | METH_KEYWORDS entries are declared.
Registrar registrar({
    {"build_assembly", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(build_assembly)),
     METH_VARARGS | METH_KEYWORDS,
     "build_assembly(occurrences=2, suppressed=False, part_class=False, databases=True) -> bytes of an "
     "assembly whose occurrence i (from 1) sits at (i, 2i, -i) cm, every third turned a quarter about z"},
    {"build_part_with_ufrx", build_part_with_ufrx, METH_NOARGS,
     "build_part_with_ufrx() -> bytes of a part whose /UFRxDoc holds its identity"},
});

}  // namespace
}  // namespace plenwick::testkit::py
