"""Reads and writes CAD part, assembly and drawing documents.

Everything is in the native module ``plenwick._plenwick``; this package
re-exports its functions and constants.
"""

from __future__ import annotations


class InternalFault(BaseException):
    """A broken internal invariant inside the native module.

    Derived directly from BaseException so that ``except Exception`` does not
    swallow it: no input, well formed or not, should ever cause one.
    """


from ._plenwick import *  # noqa: E402,F401,F403
from ._plenwick import __all__ as _native_all  # noqa: E402

__all__ = list(_native_all) + ["InternalFault"]
