"""python3 -m corvane.distributed: a campaign over a Dask LocalCluster gives
corvane-batch's results and table, and a worker killed in the middle of a
task loses nothing."""

import logging
import os
import signal
import subprocess
import sys
import threading

import pytest

import corvane
from corvane import distributed
from conftest import copy_plate, make_plate, run_batch


@pytest.fixture(scope="module")
def plates(tmp_path_factory):
    """Eight plates: four generated plates of two compounds each."""
    folder = tmp_path_factory.mktemp("campaign")
    for i in range(4):
        make_plate(folder, f"plate{i}", seed=20 + i, wells=24, doses="0pM 1nM 10nM 100nM 1uM", time="10",
                   extra=("--twave", "mixed"))
    return sorted(folder.glob("*.pvd"))


def reference(plates, folder):
    """corvane-batch's run over copies of the plates: its table and results."""
    copies = [copy_plate(p, folder) for p in plates]
    done = run_batch("--average", "900 ms", "--qt-method", "peak-fit", "--csv", folder / "t.csv", *copies)
    assert done.returncode == 0, done.stderr
    return copies


def test_a_local_cluster_campaign_equals_corvane_batch(plates, tmp_path):
    expected = reference(plates, tmp_path / "batch")
    copies = [copy_plate(p, tmp_path / "dask") for p in plates]
    done = subprocess.run([sys.executable, "-m", "corvane.distributed", "--workers", "2", "--csv",
                           str(tmp_path / "dask" / "t.csv"), "--average", "900 ms", "--qt-method", "peak-fit",
                           *map(str, copies)], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    assert f"{len(copies)} of {len(copies)} files analysed" in done.stdout
    assert f"table of every well and dose: {tmp_path / 'dask' / 't.csv'}" in done.stdout
    for copy, batch in zip(copies, expected):
        assert f"{copy}: 12 wells, 5 doses" in done.stdout
        assert copy.with_suffix(".pvr").read_bytes() == batch.with_suffix(".pvr").read_bytes()
        assert copy.with_name(copy.stem + "_old0001.pvr").exists()
    # The same table, but for the folder in the file column.
    table = (tmp_path / "dask" / "t.csv").read_text().replace(str(tmp_path / "dask"), "FOLDER")
    assert table == (tmp_path / "batch" / "t.csv").read_text().replace(str(tmp_path / "batch"), "FOLDER")


def test_wrong_command_lines_stop_before_the_cluster_starts(plates, tmp_path):
    for args, message in [
        (["--qt-method", "best"], "invalid value for --qt-method: best"),
        (["--excel", "x.xls"], "--excel names one workbook for one file; use --excel-dir"),
        (["--bogus"], "unknown option --bogus"),
        ([], "no raw data file given"),
    ]:
        files = [] if not args else [str(plates[0])]
        done = subprocess.run([sys.executable, "-m", "corvane.distributed", *args, *files],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 2, args
        assert message in done.stderr, done.stderr


@pytest.mark.parametrize("moment", ["analysing", "saving"])
def test_a_worker_killed_mid_task_loses_nothing(plates, tmp_path, moment):
    import dask
    from dask.distributed import Client, LocalCluster

    expected = reference(plates, tmp_path / "batch")
    folder = tmp_path / "dask"
    copies = [copy_plate(p, folder) for p in plates]
    options = ["--average", "900 ms", "--qt-method", "peak-fit"]
    killed = {}

    def saving(path):
        # The save's hidden temporary documents beside the plate.
        return any(e.name.startswith(f".{path.stem}.pv") for e in os.scandir(folder))

    with dask.config.set({"distributed.scheduler.allowed-failures": 3}):
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                          silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
            client.wait_for_workers(2)
            pids = client.run(os.getpid)

            def kill_a_busy_worker():
                # A worker with a task: killed while it analyses the plate (right
                # after the task started) or while it writes the plate's documents.
                while True:
                    for worker, keys in client.processing().items():
                        for key in keys:
                            victim = copies[int(key.split("-")[1])]  # keys are "corvane-INDEX-NAME"
                            if moment == "saving" and not saving(victim):
                                continue
                            if victim.with_name(victim.stem + "_old0001.pvr").exists():
                                continue  # saved already
                            killed.update(pid=pids[worker], victim=victim, saving=saving(victim))
                            os.kill(pids[worker], signal.SIGKILL)
                            return

            killer = threading.Thread(target=kill_a_busy_worker)
            killer.start()
            outcomes = distributed.run_campaign(client, [str(c) for c in copies], options, retries=2)
            killer.join()

    assert killed["saving"] == (moment == "saving")
    # Every file analysed, the killed task's again by another worker.
    assert all(o["ok"] for o in outcomes.values()), outcomes
    assert outcomes[str(killed["victim"])]["worker_pid"] != killed["pid"]
    # Each plate whole and as corvane-batch analyses it, with its backup; what
    # the killed save left beside its plate went with the plate's next save.
    for copy, batch in zip(copies, expected):
        assert copy.with_suffix(".pvr").read_bytes() == batch.with_suffix(".pvr").read_bytes()
        assert copy.with_name(copy.stem + "_old0001.pvr").read_bytes() == \
            plates[copies.index(copy)].with_suffix(".pvr").read_bytes()
    assert [f.name for f in folder.iterdir() if f.name.startswith(".")] == []
    # The gathered rows make corvane-batch's table.
    rows = b"".join(b"".join(outcomes[str(c)]["csv_rows"]) for c in copies)
    table = (corvane._corvane.csv_header() + rows).decode().replace(str(folder), "FOLDER")
    assert table == (tmp_path / "batch" / "t.csv").read_text().replace(str(tmp_path / "batch"), "FOLDER")
