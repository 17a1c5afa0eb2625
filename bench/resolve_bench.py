"""resolve_assembly() on folder trees built here.

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/resolve_bench.py [repeats] [instances]

Two trees, each resolved best of `repeats` times:
- wide: one assembly of 32 sub-assemblies, each of 32 distinct parts in its
  own folder (1057 documents, 1056 instances), saved by relative paths in
  another letter case; reported as time per document loaded and per
  instance, and the directory entries the search read (the smallest budget
  that resolves the tree) against the files in it;
- deep: one sub-assembly placed n times, each placing one part n times, so
  that the expansion stops at `instances` (default the default limit, 10000;
  give 1000000 for the hard limit): time per instance expanded.
"""
import json
import sys
import tempfile
import time
from pathlib import Path

from _timing import best
import _testkit

import plenwick._plenwick as m

ZERO_TAIL = "0000-4000-8000-000000000000"


def guid(n):
    return f"{n:08x}-{ZERO_TAIL}"


def identity(x):
    return [1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def document(document_id, references=(), occurrences=()):
    layout = {"assembly": bool(references), "document_id": document_id,
            "references": [{"saved_path": p, "document_id": d, "reference_id": r} for p, d, r in references],
            "occurrences": [{"occurrence_id": o, "reference_id": r, "transform_cm": identity(o)}
                            for o, r in occurrences]}
    return _testkit.build_tree_document(json.dumps(layout))


def wide_tree(top: Path, width=32):
    refs, occs = [], []
    for s in range(width):
        folder = top / f"sub_{s:02}"
        folder.mkdir()
        sub_refs, sub_occs = [], []
        for p in range(width):
            pid = guid(1000 + s * width + p)
            (folder / f"part_{p:02}.ipt").write_bytes(document(pid))
            sub_refs.append((f"PART_{p:02}.IPT", pid, p + 1))
            sub_occs.append((p + 1, p + 1))
        sid = guid(100 + s)
        (folder / f"sub_{s:02}.iam").write_bytes(document(sid, sub_refs, sub_occs))
        refs.append((f"SUB_{s:02}\\Sub_{s:02}.IAM", sid, s + 1))
        occs.append((s + 1, s + 1))
    root = top / "top.iam"
    root.write_bytes(document(guid(1), refs, occs))
    return root


def deep_tree(top: Path, n):
    (top / "part.ipt").write_bytes(document(guid(3)))
    (top / "sub.iam").write_bytes(document(guid(2), [("part.ipt", guid(3), 1)], [(i + 1, 1) for i in range(n)]))
    root = top / "top.iam"
    root.write_bytes(document(guid(1), [("sub.iam", guid(2), 1)], [(i + 1, 1) for i in range(n)]))
    return root


def smallest_entry_budget(root):
    """The fewest directory entries with which no search runs out."""
    def enough(budget):
        r = json.loads(m.resolve_assembly(str(root), [], max_documents=4096, max_directory_entries=budget))
        return not any(ref["detail"] == "directory entry budget exceeded"
                       for d in r["definitions"] for ref in d["references"])
    low, high = 0, 1 << 24
    while low < high:
        mid = (low + high) // 2
        if enough(mid):
            high = mid
        else:
            low = mid + 1
    return low


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    with tempfile.TemporaryDirectory() as scratch:
        top = Path(scratch) / "wide"
        top.mkdir()
        root = wide_tree(top)
        files = sum(1 for p in top.rglob("*") if p.is_file())
        result = json.loads(m.resolve_assembly(str(root), [], max_documents=4096, max_directory_entries=1 << 40))
        documents, instances = len(result["definitions"]), len(result["instances"])
        assert result["structure_status"] == "resolved", result["diagnostics"]
        t = best(repeats, lambda: m.resolve_assembly(str(root), [], max_documents=4096,
                                                       max_directory_entries=1 << 40))
        entries = smallest_entry_budget(root)
        print(f"wide tree: {documents} documents, {instances} instances, {files} files: {t * 1e3:.1f} ms, "
              f"{t / documents * 1e6:.1f} us per document loaded, {t / instances * 1e6:.1f} us per instance; "
              f"{entries} directory entries read, {entries / files:.1f} per file in the tree")

        top = Path(scratch) / "deep"
        top.mkdir()
        n = 1
        while n * n + n < limit:
            n += 1
        root = deep_tree(top, n)
        start = time.perf_counter()
        text = m.resolve_assembly(str(root), [], max_instances=limit)
        first = time.perf_counter() - start
        # Counted in the text: a million instances are not worth parsing here.
        count = text.count('"owner_definition"')
        assert text.endswith(f'"diagnostics":["{"assembly instance limit exceeded"}"]}}') or count < limit, text[-200:]
        del text
        t = best(max(1, repeats - 1), lambda: m.resolve_assembly(str(root), [], max_instances=limit)) \
            if limit <= 100000 else first
        print(f"deep tree: {n} x {n} placements stopped at {count} instances: {t * 1e3:.1f} ms, "
              f"{t / count * 1e6:.2f} us per instance expanded (JSON text included)")


if __name__ == "__main__":
    main()
