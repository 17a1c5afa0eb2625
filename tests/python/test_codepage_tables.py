"""The committed code-page tables are what the generator makes from the
WHATWG indexes (skipped when the indexes are absent)."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
INDEXES = Path(os.environ.get("PLENWICK_WHATWG_INDEXES", REPO.parent / "shared" / "data" / "whatwg"))
TABLES = REPO / "src" / "storage" / "property" / "codepage_tables.cpp"


def test_generated_tables_are_up_to_date(tmp_path):
    if not (INDEXES / "index-jis0208.txt").is_file():
        pytest.skip(f"WHATWG indexes not found at {INDEXES}")
    out = tmp_path / "codepage_tables.cpp"
    subprocess.run([sys.executable, str(REPO / "tools" / "gen_codepages.py"), str(INDEXES), str(out)],
                   check=True, capture_output=True)
    assert out.read_text(encoding="utf-8") == TABLES.read_text(encoding="utf-8")
