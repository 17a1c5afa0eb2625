"""Shared pytest set-up: the fixture builder module and the real documents.

`_testkit` (the fixture builder, built with PLENWICK_BUILD_TESTKIT=ON) is
imported from $PLENWICK_TESTKIT_PATH, by default <repo>/build/native/python.
The real documents are read from $PLENWICK_CORPUS, by default
<repo>/../shared/corpus; tests that need them skip when it is absent.
"""
import os
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
TESTKIT_PATH = Path(os.environ.get("PLENWICK_TESTKIT_PATH", REPO / "build" / "native" / "python"))
if str(TESTKIT_PATH) not in sys.path:
    sys.path.insert(0, str(TESTKIT_PATH))


def corpus_dir() -> Path:
    return Path(os.environ.get("PLENWICK_CORPUS", REPO.parent / "shared" / "corpus"))


def corpus_documents() -> list[Path]:
    """Every document listed in the corpus manifest, in manifest order; empty when absent."""
    root = corpus_dir()
    manifest = root / "manifest.tsv"
    if not manifest.is_file():
        return []
    paths = []
    with manifest.open(encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        repo_col, path_col = header.index("repo"), header.index("path")
        for line in f:
            cols = line.rstrip("\n").split("\t")
            owner_repo = cols[repo_col].replace("/", "+", 1)
            paths.append(root / "files" / owner_repo / cols[path_col])
    return paths


@pytest.fixture(scope="session")
def corpus() -> list[Path]:
    """The real documents; skips the test when the corpus is absent."""
    documents = corpus_documents()
    if not documents:
        pytest.skip(f"corpus not found at {corpus_dir()}")
    return documents


@pytest.fixture(scope="session")
def testkit():
    """The fixture builder module; skips when it has not been built."""
    return pytest.importorskip("_testkit")
