"""Plates in Python: what corvane.open gives against the generator's ground
truth and against the C++ reader, stored results and their round trip, and
damaged files as exceptions with the library's message."""

import subprocess

import numpy as np
import pytest

import corvane
from conftest import DUMP_RECORDING, make_plate, progress_of_another_thread, run_batch, truth

# Plates as the recording system writes them: 16-bit at 10 kHz in 100 ms
# segments, and 12-bit at 20 kHz in 1 s segments with mains hum.
PLATES = [
    ("p16", dict(seed=5, wells=4, doses="0pM 1nM 10nM", time="3")),
    ("p12", dict(seed=8, wells=3, doses="0pM 100nM", time="2.5",
                 extra=("--bits", "12", "--rate", "20000", "--segment", "1000", "--hum", "50",
                        "--compound", "Cisapride \u00b5-1"))),
]


def cpp_reader(plate, well_id, recording):
    """Times (microseconds) and volts of one well as the C++ readers give them."""
    out = subprocess.run([DUMP_RECORDING, str(plate), str(well_id), str(recording)], check=True,
                         capture_output=True, text=True).stdout.split()
    return np.array(out[0::2], dtype=np.int64), np.array([float(v) for v in out[1::2]])


@pytest.mark.parametrize("name,options", PLATES)
def test_a_plate_reads_as_the_generator_wrote_it_and_as_the_cpp_reader_reads_it(folder, name, options):
    path = make_plate(folder, name, **options)
    t = truth(path)
    with corvane.open(path) as plate:
        assert plate.compound == t["compound"]["name"]
        assert plate.doses == t["doses"]
        assert plate.doses_pM == t["doses_pM"]
        assert plate.wells == [w["label"] for w in t["wells"]]
        assert plate.well_ids == [w["well_id"] for w in t["wells"]]
        assert plate.sampling_interval == t["tick_us"] / 1e6
        assert plate.ad_zero == t["ad_zero"]
        assert plate.volts_per_step == t["volt_per_ad_step"]
        for well in t["wells"]:
            for recording, dose in enumerate(t["doses"]):
                volts = plate.signal(well["label"], dose)
                seconds = plate.times(well["well_id"], recording)
                assert volts.dtype == np.float64 and seconds.dtype == np.float64
                assert len(volts) == len(seconds) == t["samples_per_recording"]
                micros, expected = cpp_reader(path, well["well_id"], recording)
                np.testing.assert_array_equal(volts, expected)
                np.testing.assert_array_equal(seconds, micros / 1e6)
                raw = plate.raw(well["label"], dose)
                assert raw.dtype == np.uint16
                np.testing.assert_array_equal((raw.astype(float) - t["ad_zero"]) * t["volt_per_ad_step"], volts)


def test_recordings_iterate_every_well_and_dose_with_the_same_arrays(folder):
    path = make_plate(folder, "it", **PLATES[0][1])
    with corvane.open(path) as plate:
        seen = []
        for r in plate.recordings():
            seen.append((r.well, r.dose))
            np.testing.assert_array_equal(r.signal, plate.signal(r.well, r.dose))
            np.testing.assert_array_equal(r.times, plate.times(r.well, r.dose))
        assert sorted(seen) == sorted((w, d) for w in plate.wells for d in plate.doses)
        raw = list(plate.recordings(raw=True))
        assert len(raw) == len(seen)
        for r in raw:
            assert r.signal.dtype == np.uint16
            np.testing.assert_array_equal(r.signal, plate.raw(r.well, r.dose))


def test_stored_results_hold_the_analysis_and_write_back_whole(folder):
    path = make_plate(folder, "res", seed=2, wells=3)
    assert run_batch("--average", "900 ms", path).returncode == 0
    t = truth(path)
    with corvane.open(path) as plate:
        results = plate.results
        assert results.wells == plate.wells and results.doses == plate.doses
        for well in t["wells"]:
            for rec in well["recordings"]:
                average = results.average(well["label"], rec["dose"])
                times = results.average_times(well["label"], rec["dose"])
                assert len(average) == len(times) == 9000  # 900 ms at 10 kHz
                assert not average.flags.writeable
                # The window: 50 ms before the Na peak (the generator's
                # default settings), the first sample one tick after its start.
                assert times[0] == pytest.approx(-0.0499) and times[-1] == pytest.approx(0.85)
                # The average dips at the Na peak by about the Na amplitude.
                peak = np.argmin(np.abs(times))
                assert average[peak - 20:peak + 20].min() < -0.3 * rec["na_amplitude_V"]
                beats = results.beat_times(well["label"], rec["dose"])
                # Every detected beat lies within a millisecond of a true one.
                true_beats = np.array(rec["beat_times_us"]) / 1e6
                assert len(beats) >= len(true_beats) - 1
                assert all(np.min(np.abs(true_beats - b)) < 0.001 for b in beats)
        table = plate.table()
    assert list(table.columns) == corvane.columns()
    assert len(table) == len(t["wells"]) * len(t["doses"])

    # Written back: numbered backups, and the same results read again.
    with corvane.open(path) as plate:
        plate.save()
    assert (folder / "res_old0002.pvr").exists() and (folder / "res_old0002.pvs").exists()
    again = corvane.read_results(path.with_suffix(".pvr"))
    copy = folder / "copy.pvr"
    again.write(copy)
    for stored in (again, corvane.read_results(copy)):
        np.testing.assert_array_equal(stored.average("A1", "1nM"), results.average("A1", "1nM"))
        np.testing.assert_array_equal(stored.beat_times("A2", 2), results.beat_times("A2", 2))
    assert copy.read_bytes() == path.with_suffix(".pvr").read_bytes()


def test_a_results_document_that_cannot_be_written_fails_and_leaves_nothing(folder):
    path = make_plate(folder, "w", wells=2, doses="0pM 1nM", time="3")
    results = corvane.read_results(path.with_suffix(".pvr"))
    (folder / "taken").mkdir()
    with pytest.raises(corvane.Error, match="Could not open results file: .*taken"):
        results.write(folder / "taken")
    assert sorted(p.name for p in folder.iterdir()) == ["taken", "w.pvd", "w.pvr", "w.pvs", "w.truth.json"]
    with corvane.open(path) as plate:
        with pytest.raises(ValueError, match="Plate.save"):
            plate.results.write(folder / "x.pvr")


DAMAGES = [
    # what is done to the plate, the exception, its message
    ("no settings", lambda p: p.with_suffix(".pvs").unlink(), corvane.Error, r"Could not open settings file: .*\.pvs"),
    ("raw data cut in its header", lambda p: p.write_bytes(p.read_bytes()[:300]), corvane.Error,
     r'Unexpected end of file in "PlateID" at offset 280\.'),
    ("raw data cut in its data", lambda p: p.write_bytes(p.read_bytes()[:40000]), corvane.Error,
     r'"FPos\w+" at offset \d+ points outside the file \(to \d+; the file has 40000 bytes\)'),
    ("not a raw data file", lambda p: p.write_bytes(b"ZRV nothing at all" * 20), corvane.Error,
     r"Opened file is not a Tessaplex file\."),
    ("settings without the recording format",
     lambda p: p.with_suffix(".pvs").write_bytes(
         p.with_suffix(".pvs").read_bytes().replace(b"VoltPerADStep", b"VoltPerADStepX")),
     corvane.Error, r"VoltPerADStep"),
]


@pytest.mark.parametrize("what,damage,exception,message", DAMAGES, ids=[d[0] for d in DAMAGES])
def test_damaged_files_raise_the_library_message(folder, what, damage, exception, message):
    path = make_plate(folder, "bad", wells=2, doses="0pM 1nM", time="2")
    damage(path)
    with pytest.raises(exception, match=message):
        corvane.open(path)


def test_wells_and_doses_the_plate_does_not_have_raise_key_errors(folder):
    path = make_plate(folder, "k", wells=2, doses="0pM 1nM", time="2")
    with corvane.open(path) as plate:
        with pytest.raises(KeyError, match="no well H12"):
            plate.signal("H12", "0pM")
        with pytest.raises(KeyError, match="no dose 5nM"):
            plate.signal("A1", "5nM")
        with pytest.raises(KeyError, match="no recording 7"):
            plate.signal("A1", 7)
    with pytest.raises(ValueError, match="closed"):
        plate.signal("A1", 0)


def test_reading_runs_without_the_interpreter_lock(folder):
    path = make_plate(folder, "gil", wells=12, doses="0pM 1nM", time="20")
    with corvane.open(path) as plate:
        # One call into the library: every well of one dose.
        assert progress_of_another_thread(lambda: plate._plate.dose_signals(1)) > 1000
