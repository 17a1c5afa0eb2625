from typing import Any, Optional, Sequence, Tuple

MODEL_API_VERSION: int
DOCUMENT_API_VERSION: int
GEOMETRY_INVENTORY_API_VERSION: int
ASSEMBLY_API_VERSION: int
DRAWING_API_VERSION: int

def encode_analytic_part(specification: str) -> bytes: ...
def inspect_authored_part(data: bytes, filename: str) -> str: ...
def encode_fixed_assembly(specification: str, parts: Sequence[Tuple[str, bytes]]) -> Tuple[bytes, str]: ...
def default_limits() -> str: ...
def default_drawing_limits() -> str: ...
def read(
    data: bytes,
    source_id: str,
    candidate_id: Optional[str] = None,
    require_current_state: bool = False,
    limits_json: Optional[str] = None,
) -> Tuple[str, Optional[Any], Optional[bytes]]: ...
def inspect(
    data: bytes, source_id: str, include_candidates: bool = False, limits_json: Optional[str] = None
) -> str: ...
def inspect_assembly(data: bytes, source_id: str, limits_json: Optional[str] = None) -> str: ...
def read_drawing(
    data: bytes, source_id: str, limits_json: Optional[str] = None, drawing_limits_json: Optional[str] = None
) -> str: ...
def resolve_assembly(
    path: str,
    search_roots: Sequence[str],
    max_documents: int = 256,
    max_instances: int = 10000,
    max_depth: int = 32,
    max_total_file_bytes: int = 536870912,
    max_directory_entries: int = 100000,
    limits_json: Optional[str] = None,
) -> str: ...
