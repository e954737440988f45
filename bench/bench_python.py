#!/usr/bin/python3
"""The Python package against its baselines, measured in one run on the big
plate (pvsynth --big: 8 raw data files of 12 wells, 8 doses of 10 s at 10 kHz):

  1. reading into numpy: every well and dose of a file as float64 volts (and
     their times) against a plain read of the same file; one well's doses;
  2. corvane.analyze against corvane-batch --jobs 1 on the same files;
  3. python3 -m corvane.distributed's tasks on a LocalCluster: throughput of
     2 worker processes against 1 over two big plates (16 files), the overhead
     per task (the campaign's time beyond the tasks' own), and the cost of a
     worker killed in the middle of a task.

Processor time (user + system of the processes that do the work) is the
steady figure on a shared machine; wall clock is given beside it. Every ratio
compares figures of this run, best of three rounds unless said otherwise.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/bench_python.py [--build DIR] [folder]
"""

import argparse
import logging
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import corvane
from corvane import distributed


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def own_cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def measure(work, rounds=3, cpu=own_cpu):
    """Best (processor seconds, wall seconds) of `rounds` runs of work()."""
    best = (float("inf"), float("inf"))
    for _ in range(rounds):
        c, w = cpu(), time.perf_counter()
        work()
        best = (min(best[0], cpu() - c), min(best[1], time.perf_counter() - w))
    return best


def line(name, figures, baseline=None):
    ratio = f"  {figures[0] / baseline[0]:5.2f} x cpu  {figures[1] / baseline[1]:5.2f} x wall" if baseline else ""
    print(f"  {name:<58} {figures[0]:7.3f} s cpu {figures[1]:7.3f} s wall{ratio}")


def plain_read(path):
    buffer = bytearray(1 << 20)
    with open(path, "rb", buffering=0) as f:
        while f.readinto(buffer):
            pass


def reading(files):
    import numpy as np

    print("1. reading into numpy (one file of the big plate, page cache warm)")
    path = files[0]
    plain_read(path)
    base = measure(lambda: np.fromfile(path, dtype=np.uint8), rounds=5)
    line(f"plain read of {os.path.getsize(path) / 1e6:.1f} MB into a new array (numpy.fromfile)", base)
    line("plain read of the same bytes into one reused 1 MiB buffer", measure(lambda: plain_read(path), rounds=5),
         base)
    plate = corvane.open(path)
    doses = range(len(plate.doses))
    line("every well and dose as stored, uint16, with times (recordings(raw=True))",
         measure(lambda: [plate._plate.dose_raw(r) for r in doses], rounds=5), base)
    line("every well and dose as volts, float64, with times (recordings())",
         measure(lambda: [plate._plate.dose_signals(r) for r in doses], rounds=5), base)
    line("one well, every dose, as stored (Plate.raw)",
         measure(lambda: [plate.raw("A1", d) for d in plate.doses], rounds=5), base)
    line("one well, every dose, as volts (Plate.signal)",
         measure(lambda: [plate.signal("A1", d) for d in plate.doses], rounds=5), base)
    plate.close()


def analysing(files, batch):
    print("2. corvane.analyze against corvane-batch --jobs 1 (the big plate, 900 ms averages)")
    results = {"batch": (float("inf"),) * 2, "python": (float("inf"),) * 2}
    for _ in range(3):  # alternating, so that both see the same machine
        results["batch"] = min(results["batch"], measure(
            lambda: subprocess.run([batch, "--quiet", "--jobs", "1", "--average", "900 ms", *files], check=True,
                                   stdout=subprocess.DEVNULL), rounds=1, cpu=children_cpu))
        results["python"] = min(results["python"], measure(
            lambda: corvane.analyze(files, jobs=1, average="900 ms"), rounds=1))
        clean_backups(files)
    line("corvane-batch --jobs 1", results["batch"])
    line("corvane.analyze(files, jobs=1)", results["python"], results["batch"])


def clean_backups(files):
    for f in files:
        for backup in Path(f).parent.glob(Path(f).stem + "_old*"):
            backup.unlink()


def cluster_cpu():
    """Processor seconds of this process (client, scheduler) and of the
    cluster's processes below it (nannies, workers)."""
    import psutil

    me = psutil.Process()
    total = 0.0
    for p in [me] + me.children(recursive=True):
        try:
            t = p.cpu_times()
            total += t.user + t.system
        except psutil.NoSuchProcess:
            pass
    return total


def campaign(client, files, kill=False):
    """Wall seconds of a campaign, the tasks' own seconds and processor
    seconds, and the processor seconds of all the campaign's processes."""
    killer = None
    if kill:
        pids = client.run(os.getpid)

        def kill_first_busy_worker():
            while True:
                busy = [w for w, keys in client.processing().items() if keys]
                if busy:
                    time.sleep(0.02)
                    os.kill(pids[busy[0]], signal.SIGKILL)
                    return
                time.sleep(0.001)

        killer = threading.Thread(target=kill_first_busy_worker)
        killer.start()
    cpu = cluster_cpu()
    start = time.perf_counter()
    outcomes = distributed.run_campaign(client, files, ["--average", "900 ms"], retries=2)
    wall = time.perf_counter() - start
    cpu = cluster_cpu() - cpu
    if killer:
        killer.join()
    assert all(o["ok"] for o in outcomes.values()), outcomes
    clean_backups(files)
    return (wall, sum(o["seconds"] for o in outcomes.values()), sum(o["cpu_seconds"] for o in outcomes.values()),
            cpu)


def dask(files, batch):
    import dask as dask_config
    from dask.distributed import Client, LocalCluster

    print(f"3. Dask LocalCluster over {len(files)} files (two big plates), one task per file")
    walls = {}
    with dask_config.config.set({"distributed.scheduler.allowed-failures": 3}):
        for workers in (1, 2):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                              silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
                client.wait_for_workers(workers)
                client.run(lambda: __import__("corvane.distributed"))  # warm workers
                runs = [campaign(client, files) for _ in range(3)]
                wall, own, own_cpu, all_cpu = min(runs)
                walls[workers] = wall
                print(f"  {workers} worker(s): {wall:7.3f} s wall for the campaign, the tasks' own {own:7.3f} s; "
                      f"processor time: the tasks' {own_cpu:6.3f} s, all processes' {all_cpu:6.3f} s; "
                      f"{len(files) / wall:5.2f} files/s")
                if workers == 1:
                    print(f"  overhead per task: {(wall - own) / len(files) * 1000:6.1f} ms wall beyond the task's own,"
                          " "
                          f"{(all_cpu - own_cpu) / len(files) * 1000:6.1f} ms processor time of all processes")
                    noop = measure(lambda: client.gather(client.map(lambda x: x, range(200), pure=False)),
                                   rounds=3, cpu=cluster_cpu)
                    print(f"  an empty task: {noop[1] / 200 * 1000:6.2f} ms wall, "
                          f"{noop[0] / 200 * 1000:6.2f} ms processor time of all processes")
                if workers == 2:
                    killed = [campaign(client, files, kill=True)[0] for _ in range(2)]
                    print(f"  with one worker killed 20 ms into its first task: {min(killed):7.3f} s wall, "
                          f"{min(killed) - wall:+6.3f} s against none killed "
                          f"(one task takes {wall * 2 / len(files):5.3f} s of a worker)")
    print(f"  throughput of 2 workers against 1: {walls[1] / walls[2]:5.2f} x")
    both = measure(lambda: subprocess.run([batch, "--quiet", "--jobs", "2", "--average", "900 ms", *files],
                                          check=True, stdout=subprocess.DEVNULL), rounds=2, cpu=children_cpu)
    one = measure(lambda: subprocess.run([batch, "--quiet", "--jobs", "1", "--average", "900 ms", *files],
                                         check=True, stdout=subprocess.DEVNULL), rounds=2, cpu=children_cpu)
    clean_backups(files)
    print(f"  beside it, corvane-batch on the same files: --jobs 1 {one[1]:6.3f} s, --jobs 2 {both[1]:6.3f} s wall "
          f"({one[1] / both[1]:4.2f} x)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.environ.get("CORVANE_BUILD_DIR", "build"))
    parser.add_argument("folder", nargs="?")
    args = parser.parse_args()
    batch = str(Path(args.build) / "corvane" / "corvane-batch")
    pvsynth = str(Path(args.build) / "tools" / "pvsynth" / "pvsynth")
    root = Path(args.folder or tempfile.mkdtemp(prefix="corvane-bench-python-"))
    for seed, name in ((1, "a"), (2, "b")):
        if not (root / name / "big-1.pvd").exists():
            print(f"writing a benchmark plate (pvsynth --big --seed {seed}) ...")
            subprocess.run([pvsynth, "--big", "--seed", str(seed), "--name", "big", "--out", str(root / name)],
                           check=True, stdout=subprocess.DEVNULL)
    a = sorted(str(p) for p in (root / "a").glob("big-*.pvd"))
    b = sorted(str(p) for p in (root / "b").glob("big-*.pvd"))
    print(f"load average at the start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    reading(a)
    analysing(a, batch)
    dask(a + b, batch)
    print(f"load average at the end: {os.getloadavg()[0]:.1f}")
    if not args.folder:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
