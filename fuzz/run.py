#!/usr/bin/env python3
"""Builds, seeds and runs the libFuzzer targets.

  fuzz/run.py build
  fuzz/run.py fuzz   [--seconds N] [--parallel P] [TARGET ...]
  fuzz/run.py smoke  [--seconds N]
  fuzz/run.py regress ARTIFACT TARGET

`build` configures and builds build/fuzz: clang, every library instrumented
for coverage and under AddressSanitizer and UndefinedBehaviorSanitizer, the
fuzz targets and the native test programs (which link no fuzzer main; make
test runs them there through ctest); the other commands build first.

`fuzz` runs each target for N seconds (default $FUZZ_SECONDS or 60) over its
seeds (fixture builders and, when present, the real documents) and a corpus
that persists between runs, P targets at a time (default 1); `smoke` runs
every target for a few seconds from the builder seeds alone, with nothing
kept, $JOBS targets at a time. Everything lives under build/fuzz/. Findings
land in build/fuzz/artifacts/<target>/ and make the run fail. Each run
appends its figures to build/fuzz/stats.tsv.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "fuzz"
BIN = BUILD / "fuzz"
DICTS = ROOT / "fuzz" / "dict"
CORPUS = Path(os.environ.get("PLENWICK_CORPUS", ROOT.parent / "shared" / "corpus"))

# target: (-max_len, dictionary)
TARGETS = {
    "fuzz_cfb": (262144, "cfb.dict"),
    "fuzz_rse_document": (262144, "cfb.dict"),
    "fuzz_inflate": (16384, "rse.dict"),
    "fuzz_registry": (65536, "rse.dict"),
    "fuzz_meta": (65536, "rse.dict"),
    "fuzz_meta_body": (65536, "rse.dict"),
    "fuzz_meta6": (16384, "rse.dict"),
    "fuzz_bulk": (131072, "rse.dict"),
    "fuzz_property": (65536, "property.dict"),
    "fuzz_png": (65536, "png.dict"),
    "fuzz_thumbnail": (65536, "png.dict"),
    "fuzz_sab": (65536, "sab.dict"),
    "fuzz_read_document": (262144, "cfb.dict"),
    "fuzz_kernel_carrier": (65536, "sab.dict"),
    "fuzz_part_inventory": (262144, "rse.dict"),
    "fuzz_ufrx": (65536, "assembly.dict"),
    "fuzz_assembly_record": (4096, "assembly.dict"),
    "fuzz_inspect_assembly": (262144, "cfb.dict"),
    "fuzz_drawing_record": (65536, "rse.dict"),
    "fuzz_drawing_inventory": (262144, "cfb.dict"),
    "fuzz_drawing_image": (65536, None),
    "fuzz_drawing_read": (262144, "cfb.dict"),
    "fuzz_author_analytic": (4096, None),
    "fuzz_part_document": (65536, "part_document.dict"),
    "fuzz_path_forms": (4096, "path.dict"),
    "fuzz_assembly_input": (262144, "cfb.dict"),
}

# Memory and time blow-ups are findings too.
GUARDS = ["-rss_limit_mb=2048", "-malloc_limit_mb=2048", "-timeout=10"]

STATS = re.compile(r"^#(\d+)\s+\w+\s+cov: (\d+) ft: (\d+)")


def jobs():
    return int(os.environ.get("JOBS", str(os.cpu_count() or 2)))


def build():
    env = dict(os.environ, CC="clang", CXX="clang++")
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DPLENWICK_FUZZ=ON",
                    # line tables only: enough for the sanitizers' stack traces.
                    # clang compiles at -O1 hardly faster than at -O2, and
                    # the test programs at -O0 run three times as long.
                    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG",
                    "-DPLENWICK_BUILD_MODULE=OFF", "-DPLENWICK_BUILD_TESTS=ON",
                    "-DPLENWICK_BUILD_TESTKIT=OFF"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j", str(jobs())], check=True)


def make_seeds(out, with_corpus):
    args = [str(BIN / "fuzz_make_seeds"), str(out)]
    if with_corpus and (CORPUS / "files").is_dir():
        args.append(str(CORPUS))
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def available():
    return [t for t in TARGETS if (BIN / t).exists()]


def run_target(target, seconds, corpus_dir, seed_dir, log_dir):
    max_len, dictionary = TARGETS[target]
    artifacts = BUILD / "artifacts" / target
    artifacts.mkdir(parents=True, exist_ok=True)
    corpus_dir.mkdir(parents=True, exist_ok=True)
    cmd = [str(BIN / target), f"-max_total_time={seconds}", f"-max_len={max_len}",
           f"-artifact_prefix={artifacts}/", "-print_final_stats=1", *GUARDS]
    if dictionary and (DICTS / dictionary).exists():
        cmd.append(f"-dict={DICTS / dictionary}")
    cmd += [str(corpus_dir)] + ([str(seed_dir)] if seed_dir.is_dir() else [])
    log = log_dir / f"{target}.log"
    start = time.monotonic()
    with open(log, "w") as out:
        rc = subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT).returncode
    elapsed = time.monotonic() - start
    execs = cov = ft = 0
    for line in log.read_text(errors="replace").splitlines():
        m = STATS.match(line)
        if m:
            execs, cov, ft = (int(g) for g in m.groups())
        if line.startswith("stat::number_of_executed_units:"):
            execs = int(line.split(":")[-1])
    return target, rc, execs, cov, ft, elapsed, log


def report(results, stats_file):
    failed = []
    with open(stats_file, "a") as stats:
        for target, rc, execs, cov, ft, elapsed, log in results:
            status = "ok" if rc == 0 else f"FAILED (exit {rc}, see {log})"
            print(f"{target:20} {execs:>12} execs  cov {cov:>6}  ft {ft:>7}  {elapsed:7.1f} s  {status}")
            stats.write(f"{time.strftime('%Y-%m-%dT%H:%M:%S')}\t{target}\t{execs}\t{cov}\t{ft}\t{elapsed:.0f}\t{rc}\n")
            if rc != 0:
                failed.append(target)
    return failed


def cmd_build(args):
    build()
    return 0


def cmd_fuzz(args):
    build()
    seeds = BUILD / "seeds"
    make_seeds(seeds, with_corpus=True)
    targets = args.targets or available()
    logs = BUILD / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    with ThreadPoolExecutor(max_workers=args.parallel) as pool:
        results = list(pool.map(lambda t: run_target(t, args.seconds, BUILD / "corpus" / t, seeds / t, logs),
                                targets))
    return 1 if report(results, BUILD / "stats.tsv") else 0


def cmd_smoke(args):
    build()
    seeds = BUILD / "smoke-seeds"
    shutil.rmtree(seeds, ignore_errors=True)
    make_seeds(seeds, with_corpus=False)
    logs = BUILD / "smoke-logs"
    logs.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(max_workers=jobs()) as pool:
        results = list(pool.map(lambda t: run_target(t, args.seconds, Path(scratch) / t, seeds / t, logs),
                                available()))
    failed = report(results, BUILD / "smoke-stats.tsv")
    print(f"fuzz smoke: {len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


def cmd_regress(args):
    build()
    return subprocess.run([str(BIN / args.target), args.artifact]).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    default_seconds = int(os.environ.get("FUZZ_SECONDS", "60"))
    sub.add_parser("build").set_defaults(func=cmd_build)
    p = sub.add_parser("fuzz")
    p.add_argument("--seconds", type=int, default=default_seconds)
    p.add_argument("--parallel", type=int, default=int(os.environ.get("FUZZ_PARALLEL", "1")))
    p.add_argument("targets", nargs="*")
    p.set_defaults(func=cmd_fuzz)
    p = sub.add_parser("smoke")
    p.add_argument("--seconds", type=int, default=int(os.environ.get("FUZZ_SMOKE_SECONDS", "3")))
    p.set_defaults(func=cmd_smoke)
    p = sub.add_parser("regress")
    p.add_argument("artifact")
    p.add_argument("target")
    p.set_defaults(func=cmd_regress)
    args = parser.parse_args()
    sys.exit(args.func(args))


if __name__ == "__main__":
    main()
