// default_limits() and default_drawing_limits(): they never release the lock.
#include "base/limits.hpp"
#include "module/errors.hpp"
#include "module/functions.hpp"

namespace plenwick::py {

PyObject* fn_default_limits(PyObject*, PyObject*) {
    return guarded([] { return new_str(write_limits_json(Limits::hard())); });
}

PyObject* fn_default_drawing_limits(PyObject*, PyObject*) {
    return guarded([] { return new_str(write_drawing_limits_json(DrawingLimits::hard())); });
}

}  // namespace plenwick::py
