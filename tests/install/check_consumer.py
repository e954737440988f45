"""Compares what the consumer program printed with the plate's ground truth."""
import json
import sys

truth = json.load(open(sys.argv[1]))
found = {}
for line in open(sys.argv[2]):
    key, _, value = line.rstrip("\n").partition(" ")
    found[key] = value

wells = [w["well_id"] for w in truth["wells"]]
doses = truth["doses_pM"]
expected = {
    "task": truth["task"],
    "wells": " ".join(map(str, wells)),
    "doses": " ".join(map(str, doses)),
    "results": f"{len(doses)} recordings, {len(wells)} wells",
}
errors = [f"{k}: found '{found.get(k)}', expected '{v}'" for k, v in expected.items() if found.get(k) != v]

# Every true beat of the first well's first recording after the detector's
# learning time is found once, at its time (the Na peak lies 100 us after the
# beat's start), and nothing else is.
learning = int(found.get("learning", "0"))
beats = [b for b in truth["wells"][0]["recordings"][0]["beat_times_us"] if b >= learning]
peaks = [int(t) for t in found.get("peaks", "").split()]
if not beats or len(peaks) != len(beats) or any(abs(p - b) > 2000 for p, b in zip(peaks, beats)):
    errors.append(f"peaks {peaks}, true beats {beats} after {learning} us")

for e in errors:
    print("consumer:", e, file=sys.stderr)
sys.exit(1 if errors else 0)
