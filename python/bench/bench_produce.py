"""Throughput of kavramuon.produce on one thread and on all, and the cost of
running the same production on a Dask cluster of local worker processes.

    PYTHONPATH=build/python/module /usr/bin/python3 python/bench/bench_produce.py
        [--muons 1e6] [--energy 1000] [--distance 1000] [--medium water]
        [--cluster-muons 2e5] [--workers 2] [--repeat 3]

Every run is checked to give identical arrays; the best of --repeat runs is
reported. Not a test: the numbers depend on the machine.
"""
import argparse
import logging
import os
import time

import numpy as np

import kavramuon as km


def best(repeat, run):
    """(best wall time, CPU time of this process in that run, result)."""
    times, result = [], None
    for _ in range(repeat):
        start, cpu = time.perf_counter(), time.process_time()
        result = run()
        times.append((time.perf_counter() - start, time.process_time() - cpu))
    wall, cpu = min(times)
    return wall, cpu, result


def same(a, b):
    return sorted(a) == sorted(b) and all(np.array_equal(a[k], b[k]) for k in a if k != "losses")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--muons", type=float, default=1e6)
    parser.add_argument("--energy", type=float, default=1000.0)
    parser.add_argument("--distance", type=float, default=1000.0)
    parser.add_argument("--medium", default="water")
    parser.add_argument("--cluster-muons", type=float, default=2e5)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    n, m = int(options.muons), int(options.cluster_muons)
    cores = len(os.sched_getaffinity(0))
    start = time.perf_counter()
    muon = km.KavraMuon.from_preset(options.medium, max(10.0, options.energy))
    print(f"tables of {options.medium} up to {max(10.0, options.energy):g} GeV: {time.perf_counter() - start:.3f} s")
    args = (muon, options.energy, options.distance)

    one, cpu1, r1 = best(options.repeat, lambda: km.produce(*args, n=n, seed=1, threads=1))
    print(f"produce, {n} muons of {options.energy:g} GeV over {options.distance:g} m of {options.medium} "
          f"(load average {os.getloadavg()[0]:.1f} on {cores} cores):")
    print(f"  1 thread:    {one:8.3f} s  {n / one:12.0f} muons/s  CPU {1e6 * cpu1 / n:.2f} us per muon")
    every, cpua, ra = best(options.repeat, lambda: km.produce(*args, n=n, seed=1))
    print(f"  {cores:2d} threads:  {every:8.3f} s  {n / every:12.0f} muons/s  speed-up {one / every:.2f}"
          f"  CPU {1e6 * cpua / n:.2f} us per muon  identical: {same(r1, ra)}")
    survived = r1["survived"].mean()
    print(f"  survival {survived:.4f}, mean final energy of survivors {r1['energy'][r1['survived']].mean():.1f} GeV")

    try:
        import distributed

        import kavramuon.distributed as kd
    except ImportError as error:
        print(f"no Dask cluster: {error}")
        return
    start = time.perf_counter()
    with distributed.LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        print(f"LocalCluster of {options.workers} processes x 1 thread: up in {time.perf_counter() - start:.2f} s")
        blocks = km.KavraProduction(*args, n=m, seed=2).blocks
        first, _, _ = best(1, lambda: kd.produce(client, *args, n=m, seed=2))
        local, _, rl = best(options.repeat, lambda: km.produce(*args, n=m, seed=2, threads=options.workers))
        dask, _, rd = best(options.repeat, lambda: kd.produce(client, *args, n=m, seed=2))
        print(f"{m} muons ({blocks} blocks):")
        print(f"  local, {options.workers} threads: {local:8.3f} s")
        print(f"  Dask, {options.workers} workers:  {dask:8.3f} s (first call, building the workers' tables: "
              f"{first:.3f} s)  identical: {same(rl, rd)}")
        print(f"  overhead {dask - local:+.3f} s, {1e3 * (dask - local) / blocks:+.2f} ms per block, "
              f"{100 * (dask / local - 1):+.1f} %")


if __name__ == "__main__":
    main()
