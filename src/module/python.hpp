// Kept so that module code written against this path still builds; the
// CPython helpers live in src/cpython/.
#pragma once

#include "cpython/python.hpp"
