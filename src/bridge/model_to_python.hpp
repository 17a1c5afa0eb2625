// The selected solid model as objects of the outside model package
// tarn_well.model. Needs the interpreter lock.
#pragma once

#include "cpython/python.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::bridge {

// Takes the model over and returns a new reference to an AcisModel object,
// or nullptr with a Python exception set (ImportError with the requirement
// text when the package is missing or declares another model API version;
// any other Python error unchanged). The model is released in every case.
PyObject* model_to_python(sab::SabModel&& model);

}  // namespace plenwick::bridge
