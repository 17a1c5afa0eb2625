"""Cost of the model bridge per entity.

Reads a large synthetic model (square faces: the record mix of a stored
part) once per repeat and times only its conversion into tarn_well.model
objects, with two packages standing in for tarn_well.model:

- the stand-in package of this repository (frozen dataclasses that check
  the type of every argument): what a test or demo pays;
- a lean package whose classes only keep their arguments (a Python function
  returning its argument tuple): close to the bridge's own cost, which is
  what a compiled model package would leave.

Prints microseconds per entity for each, and their ratio to the SAB read of
the same model measured in the same run. When the real documents are at
hand ($PLENWICK_CORPUS, by default ../shared/corpus), the same figures for
the stored kernels of their parts follow. (The bench finds a kernel by its
signature in the inflated bulk bodies, a shortcut that is good enough for
timing; the document reader locates kernels by their carrier records.)

Run:  make native && PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/bridge_bench.py
"""

import importlib
import importlib.machinery
import os
import sys
import types
from pathlib import Path

TESTKIT_DEFAULT = os.path.join(os.path.dirname(__file__), "..", "build", "native", "python")
sys.path.insert(0, os.environ.get("PLENWICK_TESTKIT_PATH", TESTKIT_DEFAULT))
import _testkit  # noqa: E402

STUB_ROOT = Path(__file__).resolve().parents[1] / "stubs" / "tarn_well"
SIZE_BYTES = 4 << 20
CLASS_NAMES = (
    "AcisModel", "AcisMetadata", "AcisDiagnostic", "AcisContainer", "RawEntity", "SatRecord", "EntityRef",
    "CountedString", "ParameterRange", "SourceSpan", "Vec3", "BodyEntity", "LumpEntity", "ShellEntity",
    "FaceEntity", "LoopEntity", "CoedgeEntity", "EdgeEntity", "VertexEntity", "PointEntity",
    "StraightCurveEntity", "EllipseCurveEntity", "PlaneSurfaceEntity", "ConeSurfaceEntity",
    "SphereSurfaceEntity", "TorusSurfaceEntity", "BSplineCurveEntity", "BSplineSurfaceEntity", "TransformEntity",
)
REPEATS = 5
CORPUS = Path(os.environ.get("PLENWICK_CORPUS", Path(__file__).resolve().parents[2] / "shared" / "corpus"))
CORPUS_PARTS = 80


def stand_in():
    """This repository's stand-in, imported the ordinary way."""
    for name in ("tarn_well.model", "tarn_well"):
        sys.modules.pop(name, None)
    sys.path.insert(0, str(STUB_ROOT))
    try:
        return importlib.import_module("tarn_well.model")
    finally:
        sys.path.remove(str(STUB_ROOT))


def lean():
    module = types.ModuleType("tarn_well.model")
    # As an imported module has it: a spec whose import has finished, which
    # is what the interpreter checks before it hands out a module already imported.
    module.__spec__ = importlib.machinery.ModuleSpec("tarn_well.model", None)
    module.__spec__._initializing = False
    module.MODEL_API_VERSION = 2

    def keep(*args):
        return args

    for name in CLASS_NAMES:
        setattr(module, name, keep)
    return module


def real_kernels() -> list:
    """SAB kernels of the first parts of the corpus that the SAB reader decodes."""
    kernels = []
    for path in sorted((CORPUS / "files").glob("**/*.ipt"))[:CORPUS_PARTS]:
        try:
            kernels += _testkit.stored_kernels(path.read_bytes())
        except ValueError:
            continue
    return kernels


def measure(label: str, models: list) -> None:
    read = sum(_testkit.sab_read_seconds(data, REPEATS) for data in models)
    for package, make in (("stand-in package", stand_in), ("lean package", lean)):
        sys.modules["tarn_well.model"] = make()
        seconds = entities = 0
        for data in models:
            s, n = _testkit.bridge_seconds(data, REPEATS)
            seconds += s
            entities += n
        print(f"bridge, {label}, {package:16}: {entities} entities, {seconds * 1e6 / entities:6.2f} us/entity; "
              f"sab read {read * 1e6 / entities:5.3f} us/entity; ratio to read {seconds / read:6.1f}")


def main() -> None:
    measure("synthetic", [_testkit.sab_synthetic(SIZE_BYTES)])
    kernels = real_kernels() if (CORPUS / "files").is_dir() else []
    if kernels:
        measure(f"{len(kernels)} real kernels", kernels)
    else:
        print("bridge, real kernels: none at hand")


if __name__ == "__main__":
    main()
