"""corvane-batch's analysis over a Dask cluster: one task per raw data file.

    python3 -m corvane.distributed [--scheduler ADDRESS | --workers N] [--csv PATH]
                                   [corvane-batch's analysis options] FILES...

Without --scheduler a LocalCluster of N worker processes (default: the number
of cores) runs on this machine. With --scheduler ADDRESS the tasks go to the
workers of a running Dask scheduler (dask-scheduler / dask-worker, see the
README); every worker must see the files under the same paths. Each file is
analysed and saved by one task exactly as corvane-batch does (the same code,
the plate lock, the safe save with numbered backups), so a worker that dies
mid-task leaves the plate whole and the scheduler runs the task again on
another worker. The summaries and the table (--csv) are gathered here.
"""

from __future__ import annotations

import argparse
import logging
import os
import sys
import time

from . import _corvane

# Options that name one output for the whole run, or concern one machine's run.
_NOT_HERE = {
    "--excel": "--excel names one workbook for one file; use --excel-dir",
    "--xlsx": "--xlsx is a workbook of one corvane-batch run; use --csv for the campaign's table",
    "--jobs": "each worker analyses one file at a time; give the cluster more workers",
    "-j": "each worker analyses one file at a time; give the cluster more workers",
}
# Folder options that a worker elsewhere must see as this machine does.
_FOLDER_OPTIONS = ("--excel-dir", "--report-dir")


def analyze_file(path: str, args: list[bytes]) -> dict:
    """One task: the file analysed and saved as corvane-batch does. Returns
    its summary, its table rows (CSV lines) or its failure, and the task's
    own wall-clock and processor time."""
    start, cpu = time.perf_counter(), time.process_time()
    result = _corvane.analyze(args + [b"--jobs", b"1"], [os.fsencode(path)])
    outcome = {
        "path": path,
        "ok": not result["failures"],
        "failure": result["failures"][0][1] if result["failures"] else None,
        "summary": result["summaries"][0] if result["summaries"] else "",
        "csv_rows": list(result["csv_rows"]),
        "seconds": time.perf_counter() - start,
        "cpu_seconds": time.process_time() - cpu,
        "worker_pid": os.getpid(),
    }
    return outcome


def split_arguments(arguments: list[str]) -> tuple[list[str], list[str]]:
    """corvane-batch's options (with their values) and the files, as
    corvane-batch's own parser tells options with a value from flags."""
    options: list[str] = []
    files: list[str] = []
    i = 0
    while i < len(arguments):
        a = arguments[i]
        if a.startswith("-") and len(a) > 1:
            if a in _NOT_HERE:
                raise ValueError(_NOT_HERE[a])
            options.append(a)
            if _corvane.option_takes_value(os.fsencode(a)):
                if i + 1 >= len(arguments):
                    raise ValueError(f"missing value for {a}")
                value = arguments[i + 1]
                options.append(os.path.abspath(value) if a in _FOLDER_OPTIONS else value)
                i += 1
        else:
            files.append(os.path.abspath(a))
        i += 1
    # Reports without a folder go to this machine's current folder, not a worker's.
    if "--report" in options and "--report-dir" not in options:
        options += ["--report-dir", os.getcwd()]
    return options, files


def run_campaign(client, files: list[str], options: list[str], retries: int = 2, show_progress: bool = False):
    """Submits one task per file to the client's cluster and waits for all.
    Returns {path: outcome} in the order of the files; a task that failed
    for good (its worker died more often than the scheduler allows, or it
    raised) gives an outcome with its cause."""
    from dask.distributed import progress, wait

    args = [os.fsencode(o) for o in options]
    futures = [
        client.submit(analyze_file, f, args, key=f"corvane-{i}-{os.path.basename(f)}", pure=False, retries=retries)
        for i, f in enumerate(files)
    ]
    try:
        if show_progress:
            progress(futures)
        wait(futures)
    except BaseException:
        client.cancel(futures)
        raise
    outcomes = {}
    for f, future in zip(files, futures):
        if future.status == "finished":
            outcomes[f] = future.result()
        else:
            try:
                future.result()
                cause = future.status
            except Exception as e:  # the task's exception, or KilledWorker
                cause = f"{type(e).__name__}: {e}"
            outcomes[f] = {"path": f, "ok": False, "failure": cause, "summary": "", "csv_rows": []}
    return outcomes


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m corvane.distributed",
        description="Analyses raw data files as corvane-batch does, one Dask task per file.",
        epilog="Any other option is corvane-batch's (see corvane-batch --help), "
        "for example --average '900 ms' --qt-method peak-fit.",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler, e.g. tcp://host:8786")
    where.add_argument("--workers", type=int, metavar="N", help="a LocalCluster of N worker processes")
    parser.add_argument("--csv", metavar="PATH", help="the table of every well and dose of every file")
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="runs of a task again after it raised or its worker died (default 2; a scheduler "
                        "started apart counts worker deaths by its own distributed.scheduler.allowed-failures)")
    parser.add_argument("--quiet", "-q", action="store_true", help="no progress display")
    known, rest = parser.parse_known_args(argv)
    try:
        options, files = split_arguments(rest)
        if not files:
            raise ValueError("no raw data file given")
        _corvane.check_options([os.fsencode(o) for o in options], [os.fsencode(f) for f in files])
    except ValueError as e:
        parser.print_usage(sys.stderr)
        print(f"{parser.prog}: {e}", file=sys.stderr)
        return 2
    if known.workers is not None and known.workers < 1:
        print(f"{parser.prog}: --workers needs at least 1", file=sys.stderr)
        return 2

    import dask
    from dask.distributed import Client, LocalCluster

    cluster = None
    with dask.config.set({"distributed.scheduler.allowed-failures": known.retries}):
        if known.scheduler:
            client = Client(known.scheduler)
        else:
            cluster = LocalCluster(n_workers=known.workers or os.cpu_count() or 1, threads_per_worker=1,
                                   processes=True, dashboard_address=None, silence_logs=logging.ERROR)
            client = Client(cluster)
        try:
            outcomes = run_campaign(client, files, options, known.retries,
                                    show_progress=not known.quiet and sys.stdout.isatty())
        except KeyboardInterrupt:
            print(f"\n{parser.prog}: interrupted: the files in progress finish on their workers; "
                  "no table written", file=sys.stderr)
            return 130
        finally:
            client.close()
            if cluster is not None:
                cluster.close()

    failed = 0
    for f in files:
        outcome = outcomes[f]
        if outcome["ok"]:
            sys.stdout.write(outcome["summary"])
        else:
            failed += 1
            print(f"{parser.prog}: {f}: {outcome['failure']}", file=sys.stderr)
    if len(files) > 1:
        print(f"{len(files) - failed} of {len(files)} files analysed")
    if known.csv:
        rows = b"".join(b"".join(outcomes[f]["csv_rows"]) for f in files if outcomes[f]["ok"])
        try:
            _corvane.write_file(os.fsencode(known.csv), _corvane.csv_header() + rows)
        except _corvane.Error as e:
            print(f"{parser.prog}: {e}", file=sys.stderr)
            return 1
        print(f"table of every well and dose: {known.csv}")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
