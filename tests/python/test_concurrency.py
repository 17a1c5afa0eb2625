"""Calls from several Python threads at once share nothing: each result equals the single-threaded one."""

from concurrent.futures import ThreadPoolExecutor

import plenwick._plenwick as m

THREADS = 8


def outcome(fn, data, name):
    try:
        result = fn(data, name)
    except ValueError as error:  # a specified refusal is an outcome too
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
