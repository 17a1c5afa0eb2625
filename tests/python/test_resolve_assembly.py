"""resolve_assembly() on folder trees built by the tests: arguments, the resolved tree, special files,
non-UTF-8 names, and every real assembly resolved against its own project folder."""

import json
import os
import threading
from pathlib import Path

import pytest

import plenwick._plenwick as m
from conftest import corpus_dir

TOP = "11111111-1111-4111-8111-111111111111"
SUB = "22222222-2222-4222-8222-222222222222"
PLATE = "33333333-3333-4333-8333-333333333333"
ZERO = "00000000-0000-0000-0000-000000000000"


def shifted(x, y, z):
    return [1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1]


def document(testkit, document_id, references=(), occurrences=()):
    layout = {"assembly": bool(references or occurrences), "document_id": document_id,
            "references": [{"saved_path": p, "document_id": d, "reference_id": r} for p, d, r in references],
            "occurrences": [{"occurrence_id": o, "reference_id": r, "transform_cm": t} for o, r, t in occurrences]}
    return testkit.build_tree_document(json.dumps(layout))


@pytest.fixture
def tree(tmp_path, testkit):
    """top/Top.iam places lib/Sub.iam (found by name in the root lib) twice; Sub.iam places parts/Plate.ipt,
    saved relative to it with another letter case."""
    (tmp_path / "top").mkdir()
    (tmp_path / "lib").mkdir()
    (tmp_path / "parts").mkdir()
    (tmp_path / "top" / "Top.iam").write_bytes(
        document(testkit, TOP, [("C:\\Work\\SUB.iam", SUB, 1)], [(10, 1, shifted(1, 0, 0)), (11, 1, shifted(0, 2, 0))]))
    (tmp_path / "lib" / "Sub.iam").write_bytes(
        document(testkit, SUB, [("..\\Parts\\PLATE.IPT", PLATE, 4)], [(20, 4, shifted(0, 0, 3))]))
    (tmp_path / "parts" / "Plate.ipt").write_bytes(document(testkit, PLATE))
    return tmp_path


def resolve(path, roots, **options):
    return json.loads(m.resolve_assembly(str(path), [str(r) for r in roots], **options))


def test_resolves_a_built_tree(tree):
    r = resolve(tree / "top" / "Top.iam", [tree, tree / "lib"])
    assert [d["path"] for d in r["definitions"]] == [str(tree / p) for p in ("top/Top.iam", "lib/Sub.iam", "parts/Plate.ipt")]
    assert [d["document"]["status"] for d in r["definitions"]] == ["decoded_subset"] * 3
    assert [[ref["status"] for ref in d["references"]] for d in r["definitions"]] == [["resolved"], ["resolved"], []]
    assert [(i["path"], i["parent"], i["resolution"]) for i in r["instances"]] == [
        ([10], None, "resolved"), ([10, 20], 0, "resolved"), ([11], None, "resolved"), ([11, 20], 2, "resolved")]
    assert r["instances"][3]["world_transform_mm"] == [[1, 0, 0, 0], [0, 1, 0, 20], [0, 0, 1, 30], [0, 0, 0, 1]]
    assert r["search_roots"] == [str(tree), str(tree / "lib"), str(tree / "top")]
    assert (r["structure_status"], r["current_state"], r["complete"], r["diagnostics"]) == (
        "resolved", "unverified", False, [])
    assert list(r) == ["api_version", "root", "definitions", "instances", "search_roots", "structure_status",
                       "current_state", "complete", "diagnostics"]


def test_arguments_and_their_defaults(tree):
    top = str(tree / "top" / "Top.iam")
    defaults = m.resolve_assembly(top, [])
    assert defaults == m.resolve_assembly(top, [], max_documents=256, max_instances=10000, max_depth=32,
                                          max_total_file_bytes=536870912, max_directory_entries=100000)
    assert m.resolve_assembly(top, (str(tree),)) == m.resolve_assembly(top, [str(tree)])
    assert json.loads(m.resolve_assembly(top, [], max_depth=128))["root"] == 0
    with pytest.raises(ValueError, match="^assembly resolver hard limit exceeded$"):
        m.resolve_assembly(top, [], max_depth=129)
    with pytest.raises(ValueError, match="^assembly resolver hard limit exceeded$"):
        m.resolve_assembly(top, [str(tree)] * 257)
    with pytest.raises(TypeError):
        m.resolve_assembly(top, [], max_instances=None)
    with pytest.raises(TypeError):
        m.resolve_assembly(top, str(tree))
    with pytest.raises(OverflowError):
        m.resolve_assembly(top, [], max_documents=-1)
    # The limits are read before any file is touched.
    with pytest.raises(ValueError, match="^max_candidates exceeds hard limit 256$"):
        m.resolve_assembly(str(tree / "absent.iam"), [], limits_json='{"max_candidates":300}')
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        m.resolve_assembly(str(tree / "absent.iam"), [])
    with pytest.raises(ValueError, match="^root document is not an IAM assembly$"):
        m.resolve_assembly(str(tree / "parts" / "Plate.ipt"), [])
    with pytest.raises(ValueError, match="^search root is not a directory$"):
        m.resolve_assembly(top, [str(tree / "parts" / "Plate.ipt")])


def test_budget_failures_below_the_root_stay_in_the_result(tree):
    r = resolve(tree / "top" / "Top.iam", [tree, tree / "lib"], max_depth=1)
    sub_reference = r["definitions"][1]["references"][0]
    assert (sub_reference["status"], sub_reference["detail"]) == ("unavailable", "assembly document/depth limit exceeded")
    assert r["diagnostics"] == ["assembly expansion depth limit exceeded"] * 2
    assert r["structure_status"] == "partial"


def test_a_fifo_under_a_root_is_a_missing_reference(tree):
    os.remove(tree / "parts" / "Plate.ipt")
    os.mkfifo(tree / "parts" / "Plate.ipt")
    r = resolve(tree / "top" / "Top.iam", [tree, tree / "lib"])
    assert r["definitions"][1]["references"][0]["status"] == "missing"
    assert [i["resolution"] for i in r["instances"]] == ["resolved", "missing", "resolved", "missing"]


def test_a_fifo_as_root_is_refused_without_waiting(tree):
    os.mkfifo(tree / "top" / "Pipe.iam")
    with pytest.raises(ValueError, match="^not a regular file$"):
        m.resolve_assembly(str(tree / "top" / "Pipe.iam"), [])


def test_non_utf8_names_are_searched_by_their_bytes(tmp_path, testkit):
    # A folder and a part whose names are Latin-1 bytes: saved paths carry
    # U+FFFD where the bytes are not UTF-8, and match them through it; the
    # sub-assembly's relative reference is searched from its folder's bytes.
    top = tmp_path / "Top.iam"
    top.write_bytes(document(testkit, TOP, [("gr\ufffdn\\Sub.iam", SUB, 1)], [(1, 1, shifted(0, 0, 0))]))
    folder = os.path.join(os.fsencode(tmp_path), b"Gr\xfcn")
    os.mkdir(folder)
    with open(os.path.join(folder, b"Sub.iam"), "wb") as f:
        f.write(document(testkit, SUB, [("PL\ufffdTE.ipt", PLATE, 1)], [(2, 1, shifted(0, 0, 0))]))
    with open(os.path.join(folder, b"Pl\xe4te.ipt"), "wb") as f:
        f.write(document(testkit, PLATE))
    r = resolve(top, [])
    sub, plate = r["definitions"][1], r["definitions"][2]
    assert sub["path"] == str(tmp_path) + "/Gr\ufffdn/Sub.iam"
    assert sub["references"][0]["candidates"] == [str(tmp_path) + "/Gr\ufffdn/Pl\ufffdte.ipt"]
    assert plate["path"] == str(tmp_path) + "/Gr\ufffdn/Pl\ufffdte.ipt"
    assert [i["resolution"] for i in r["instances"]] == ["resolved", "resolved"]
    assert r["structure_status"] == "resolved"


def test_runs_beside_other_threads(tree):
    top = str(tree / "top" / "Top.iam")
    roots = [str(tree), str(tree / "lib")]
    expected = m.resolve_assembly(top, roots)
    assert json.loads(expected)["structure_status"] == "resolved"
    results = []
    threads = [threading.Thread(target=lambda: results.append(m.resolve_assembly(top, roots))) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4


PINS = Path(__file__).with_name("resolve_corpus_outcomes.tsv")


def test_every_corpus_assembly_resolves_partially_against_its_project(corpus):
    """Real assemblies carry a /UFRxDoc profile that is not read: the root's inspection is "unavailable",
    no reference is known, and the resolution is "partial"; pinned per document."""
    pins = {}
    for line in PINS.read_text(encoding="utf-8").splitlines()[1:]:
        path, inspection, ufrx, structure, definitions, instances = line.split("\t")
        pins[path] = (inspection, ufrx, structure, int(definitions), int(instances))
    files = corpus_dir() / "files"
    seen = {}
    for path in corpus:
        if path.suffix.lower() != ".iam":
            continue
        relative = path.relative_to(files)
        project = files / relative.parts[0]
        r = resolve(path, [project])
        root = r["definitions"][r["root"]]["document"]
        assert root["diagnostics"][0]["code"] == "assembly.ufrx_unavailable", path
        seen[str(relative)] = (root["status"], root["ufrx"]["status"], r["structure_status"], len(r["definitions"]),
                               len(r["instances"]))
    assert seen == pins
