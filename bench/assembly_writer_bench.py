"""The fixed-assembly writer on plans of 1 and 32 occurrences of one part:
assemblies written per second, and how the time of one write divides into
the profile parse, the allocation and the self-inspection of the written
document (the rest is the stream encoding and the compound file).

Run after `make install native` (or through `make bench`):

    PLENWICK_TESTKIT_PATH=$PWD/build/native/python python3 bench/assembly_writer_bench.py [repeats]

The plans are built directly, so the input parts' checks (one document read
per part) are not part of these figures.
"""
import sys

import _timing  # noqa: F401  (puts the test kit on the path)
import _testkit


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print("occurrences  write      writes/s  profile parse  allocation  self-inspection  inspection share")
    for n in (1, 32):
        load, allocate, write, inspect = _testkit.assembly_writer_timing(n, repeats)
        print(f"{n:11d}  {write * 1e3:6.1f} ms  {1 / write:8.1f}  {load * 1e3:10.1f} ms  {allocate * 1e3:7.1f} ms"
              f"  {inspect * 1e3:12.1f} ms  {inspect / write:16.2f}")


if __name__ == "__main__":
    main()
