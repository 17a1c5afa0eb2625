// _testkit.build_tree_document: parts and assemblies for resolver tests.
#include <stdexcept>
#include <string>

#include "convert.hpp"

#include "support/assembly_tree.hpp"

namespace plenwick::testkit::py {
namespace {

// Under METH_O the single argument arrives as is and must convert to UTF-8 text; builder errors,
// such as bad layout JSON, come back as ValueError.
PyObject* build_tree_document(PyObject*, PyObject* arg) {
    std::string json;
    if (!utf8_of(arg, json)) return nullptr;
    try {
        return new_bytes(assembly::build_tree_document_json(json));
    } catch (const std::exception& e) {
        return value_error(e.what());
    }
}

Registrar registrar({
    {"build_tree_document", build_tree_document, METH_O,
     "build_tree_document(layout_json) -> bytes of a part or an assembly whose occurrences all bind; see "
     "tests/support/assembly_tree.hpp for the layout"},
});

}  // namespace
}  // namespace plenwick::testkit::py
