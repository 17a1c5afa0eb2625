"""Calls from several Python threads at once share nothing: each result equals the single-threaded one."""

import json
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import plenwick._plenwick as m

THREADS = 8


def outcome(fn, data, name):
    try:
        result = fn(data, name)
    except ValueError as error:  # a refusal and its text are an outcome too
        return ("ValueError", str(error))
    if isinstance(result, tuple):
        text, model, kernel = result
        return (text, repr(model), kernel)
    return result


def read_outcome(pair):
    return outcome(m.read, *pair)


def inspect_outcome(pair):
    return outcome(lambda d, n: m.inspect(d, n, include_candidates=True), *pair)


def test_read_and_inspect_from_eight_threads_match_one_thread(corpus):
    documents = [(path.read_bytes(), path.name) for path in corpus]
    for worker in (read_outcome, inspect_outcome):
        expected = [worker(pair) for pair in documents]
        # Each document is read twice, by threads that run side by side with others.
        with ThreadPoolExecutor(max_workers=THREADS) as pool:
            got = list(pool.map(worker, documents + documents[::-1]))
        assert got == expected + expected[::-1]


def test_threads_on_built_documents(testkit):
    documents = [(testkit.build_document(kind=kind), kind) for kind in ("part", "assembly", "drawing")]
    documents.append((testkit.build_document(kernels=[{}]), "kernel-part"))
    expected = [read_outcome(pair) for pair in documents]
    assert expected[-1][1] != "None"  # the kernel part returns a model
    with ThreadPoolExecutor(max_workers=THREADS) as pool:
        got = list(pool.map(read_outcome, documents * 50))
    assert got == expected * 50


def test_part_writes_from_eight_threads_read_back_alike():
    # Written documents differ in their fresh GUIDs and time stamps, and so
    # in how far their bulk streams compress (a cylinder is one sector longer
    # in about one write of fifteen); what reads back from them must not
    # depend on the thread that wrote them.
    examples = Path(__file__).resolve().parents[2] / "examples"
    specs = [(examples / name).read_text(encoding="utf-8")
             for name in ("box.json", "cylinder.json", "plate_with_hole.json", "l_bracket.json")]

    def written_outcome(spec):
        data = m.encode_analytic_part(spec)
        result = json.loads(m.read(data, "written.ipt")[0])
        properties = {p["semantic_name"]: p["value"]["value"] for s in result["document"]["property_sets"]
                      for p in s["properties"] if p["semantic_name"]}
        return result["status"], result["model_analysis"]["active_records"], properties

    expected = [written_outcome(spec) for spec in specs]
    with ThreadPoolExecutor(max_workers=THREADS) as pool:
        got = list(pool.map(written_outcome, specs * 4))
    assert got == expected * 4
