"""Every field of the JSON that borven (--format=json) and borven-vram
(--json) write stands in the reference, so a field added to a report cannot
go undocumented: the reports of TIMs that fill every field are parsed, and
each key, at any depth, must be named in doc/reference.md as `key` or
"key"."""
import json
import re
import subprocess
import sys
from pathlib import Path

borven, vram, make_tim, reference, work = sys.argv[1:6]
work = Path(work)
work.mkdir(parents=True, exist_ok=True)
text = Path(reference).read_text(encoding="utf-8")


def keys(value, found):
    if isinstance(value, dict):
        for key, inner in value.items():
            found.add(key)
            keys(inner, found)
    elif isinstance(value, list):
        for inner in value:
            keys(inner, found)
    return found


# Two TIMs at one place: a warning in borven's report, findings in
# borven-vram's, a reserved area and a set.
tims = []
for seed in (1, 2):
    tim = work / f"t{seed}.tim"
    subprocess.run([make_tim, "4", "16", "1", str(tim), str(seed)],
                   check=True, stdout=subprocess.DEVNULL)
    tims.append(str(tim))
data = bytearray(Path(tims[0]).read_bytes())
data[12:14] = (3).to_bytes(2, "little")  # an x the GPU rounds down
Path(tims[0]).write_bytes(bytes(data))

reports = {}
subprocess.run([borven, "--format=json", tims[0], str(work / "t.json"), "pal"],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
reports["borven --format=json"] = json.loads((work / "t.json").read_text())
subprocess.run([vram, "--reserve=0,480,16,1,fb1", f"--json={work / 'v.json'}",
                "--set=level", *tims],
               check=True, stderr=subprocess.DEVNULL)
reports["borven-vram --json"] = json.loads((work / "v.json").read_text())

missing = []
for program, report in reports.items():
    found = keys(report, set())
    if len(found) < 5:
        sys.exit(f"{program}: only {sorted(found)} in its report")
    for key in sorted(found):
        if not re.search(rf'[`"]{re.escape(key)}[`"]', text):
            missing.append(f"{program}: {key}")
if missing:
    sys.exit("doc/reference.md does not name these fields:\n  " +
             "\n  ".join(missing))
print(f"every field of {len(reports)} reports is named in the reference")
