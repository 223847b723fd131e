#!/usr/bin/env python3
"""Measures skavn against its peers and against the copy limits, on one machine in one go.

    python3 bench/run.py            # full inputs (about 1.5 GB in the work directory)
    python3 bench/run.py --small    # tiny inputs, only to show that every step works
    python3 bench/run.py --before /tmp/before/skavn   # another build, side by side

It builds skavn and make_compound_file (the default preset, without running the tests),
writes the inputs with the project's own compound-file writer, runs every command under
hyperfine with warm-up runs and a fresh output directory before each run (outside the
timing), the commands of a row taking turns in up to ten rounds so that the machine's drift
during a row moves them alike, and prints one table: the median of each command, the ratios
skavn/peer and skavn/limit, skavn's peak memory next to what the container's tables take, and
what skavn reads: its bytes and read calls, and the calls per stream where the row's stream
count is known; under it, the ratios of inputs set against each other: a small block stream stored
interleaved against contiguous, letter-case spellings of one name against one spelling, and
each shape whose chains jump far against its twin in chain order (rows A to J); and a big
stream whose blocks are stored backwards or interleaved against `dd` of the file. With
--before, another build of skavn takes its turns with this one, its time, ratio, peak memory
and reads beside skavn's.
Reads: before the timed runs, skavn (and the --before build) runs once more under a small
wrapper here that starts it, waits for its end without reaping it (waitid with WNOWAIT),
reads `rchar` (bytes) and `syscr` (read calls: read, pread64, readv, preadv) from
/proc/PID/io of the finished process, and only then reaps it. Those are the process's
totals, its start included: the kernel's reads of the program for execve, the shell's and
the dynamic loader's, about 13 calls and 20 kB in all. A shell loop over a folder's files is
counted whole, as the kernel adds each reaped child's counts to its parent's. Only reads
through system calls count: nothing here maps the input.
Timeouts: that run is also the check that the command ends within --timeout (60 s by
default). One that does not is stopped and left out of the timed runs; the table says
"timeout" for its time and shows what it had read by then, marked "≥". A row in which one
command's check (or a peer's, which --peer-timeout bounds) took more than SLOW_RUN seconds is
timed in SLOW_RUNS runs without warm-up, so that `--small` and the full run always complete.
Rows A to J: far-small-blocks, 16-byte small blocks taking turns between the two halves of a
small block stream of about 5 MiB, with sectors of 512 bytes, 4 KiB and 1 MiB, and
directory-across-sectors, the walk taking turns between the two halves of a directory of
98,000 records, with sectors of 4 KiB and 1 MiB, each after its twin in chain order
(make_compound_file's usage comment tells how they are made). 7-Zip refuses small blocks of
16 bytes; the directory rows run no peers.
Peers: 7-Zip (`7zz x`) and `olecfexport`, where installed and where they accept the file.
Limits: `dd bs=1M` of the input for the large streams, `tar -x` of skavn's own output tree
for the many small streams, both written to tmpfs (--tmpfs) so that the disk does not hide
what the program costs. Rows marked "in process" run skavn over the in-memory platform with
letter case ignored (bench/in_memory_run), rows marked "OS/2" the OS/2 build over its
stand-in; peers are left out there. Two rows take files that are not written for the run:
the 17 KB sample (examples/sample.msi), where a run costs what starting and ending it costs,
and the real files of tests/data/corpus one after the other (--corpus names another folder).
Nothing is asserted: the table is for reading.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# name, description, make_compound_file arguments, limit, runner: "linux" (the program),
# "memory" (in process over the in-memory platform) or "os2" (the OS/2 build, stand-in)
FULL_INPUTS = [
    ("a", "1 GiB, 8 streams of 128 MiB", ["big-streams", "8", "128"], "dd", "linux"),
    ("b", "100,000 small streams in 100 storages", ["small-streams", "100000", "100"], "tar",
     "linux"),
    ("c", "installer-style, 3,000 streams", ["installer", "3000"], None, "linux"),
    ("d", "version 4 (4096-byte sectors), installer-style", ["installer", "3000", "12"], None,
     "linux"),
    ("e", "2,100 streams in a 6 MiB small block stream, contiguous",
     ["mini-stream", "2100", "sequential"], None, "linux"),
    ("f", "the same, interleaved: no block follows its predecessor",
     ["mini-stream", "2100", "interleaved"], None, "linux"),
    ("g", "100,000 small streams in 1,000 storages nested in each other",
     ["nested-streams", "100000", "1000"], "tar", "linux"),
    ("h", "10,000 streams of one spelling, in process, letter case ignored",
     ["spellings", "10000", "one"], None, "memory"),
    ("i", "10,000 letter-case spellings of one name, the same",
     ["spellings", "10000"], None, "memory"),
    ("j", "10,000 streams of one spelling, OS/2 build over its stand-in",
     ["spellings", "10000", "one"], None, "os2"),
    ("k", "10,000 letter-case spellings of one name, the same",
     ["spellings", "10000"], None, "os2"),
    ("l", "256 MiB stream, its 512-byte blocks stored backwards",
     ["big-streams", "1", "256", "9", "reversed"], "dd", "linux"),
    ("m", "256 MiB stream, its blocks interleaved over two halves of the file",
     ["big-streams", "1", "256", "9", "interleaved"], "dd", "linux"),
    ("n", "70,000 streams in a 200 MB small block stream", ["mini-stream", "70000", "sequential"],
     None, "linux"),
    ("o", "a directory of 1,000,000 records, the root's the only one in use",
     ["=directory", "1000000"], None, "linux"),
    ("p", "2 GiB sparse, 4 KB on disk: root data and SBAT chains turn on one block",
     ["=sparse-loops", "2048"], None, "linux"),
    ("q", "2 GiB sparse, 4 KB on disk: the directory chain turns on one block",
     ["=sparse-directory-loop", "2048"], None, "linux"),
    ("A", "8,000 streams in 16-byte small blocks, 5 MiB of them, 512-byte sectors, chain order",
     ["far-small-blocks", "8000", "9", "chain-order"], None, "linux"),
    ("B", "the same, consecutive small blocks 2.4 MiB apart",
     ["far-small-blocks", "8000", "9"], None, "linux"),
    ("C", "the same in 4 KiB sectors, chain order",
     ["far-small-blocks", "8000", "12", "chain-order"], None, "linux"),
    ("D", "the same, small blocks apart", ["far-small-blocks", "8000", "12"], None, "linux"),
    ("E", "the same in 1 MiB sectors (10 MiB), chain order",
     ["far-small-blocks", "8000", "20", "chain-order"], None, "linux"),
    ("F", "the same, small blocks apart", ["far-small-blocks", "8000", "20"], None, "linux"),
    ("G", "98,000 empty streams, a directory of 3,063 sectors of 4 KiB, records in walk order",
     ["directory-across-sectors", "98000", "12", "chain-order"], None, "linux"),
    ("H", "the same, walk taking turns between its halves",
     ["directory-across-sectors", "98000", "12"], None, "linux"),
    ("I", "the same in 12 sectors of 1 MiB, records in walk order",
     ["directory-across-sectors", "98000", "20", "chain-order"], None, "linux"),
    ("J", "the same, walk taking turns between its halves",
     ["directory-across-sectors", "98000", "20"], None, "linux"),
]
SMALL_INPUTS = [
    ("a", "16 MiB, 4 streams of 4 MiB", ["big-streams", "4", "4"], "dd", "linux"),
    ("b", "2,000 small streams in 10 storages", ["small-streams", "2000", "10"], "tar", "linux"),
    ("c", "installer-style, 300 streams", ["installer", "300"], None, "linux"),
    ("d", "version 4 (4096-byte sectors), installer-style", ["installer", "300", "12"], None,
     "linux"),
    # The small block stream stays at 6 MiB: the ratio below is only worth reading at that size.
    ("e", "2,100 streams in a 6 MiB small block stream, contiguous",
     ["mini-stream", "2100", "sequential"], None, "linux"),
    ("f", "the same, interleaved: no block follows its predecessor",
     ["mini-stream", "2100", "interleaved"], None, "linux"),
    ("g", "2,000 small streams in 20 storages nested in each other",
     ["nested-streams", "2000", "20"], "tar", "linux"),
    ("h", "1,000 streams of one spelling, in process, letter case ignored",
     ["spellings", "1000", "one"], None, "memory"),
    ("i", "1,000 letter-case spellings of one name, the same", ["spellings", "1000"], None,
     "memory"),
    ("j", "1,000 streams of one spelling, OS/2 build over its stand-in",
     ["spellings", "1000", "one"], None, "os2"),
    ("k", "1,000 letter-case spellings of one name, the same", ["spellings", "1000"], None, "os2"),
    ("l", "16 MiB stream, its 512-byte blocks stored backwards",
     ["big-streams", "1", "16", "9", "reversed"], "dd", "linux"),
    ("m", "16 MiB stream, its blocks interleaved over two halves of the file",
     ["big-streams", "1", "16", "9", "interleaved"], "dd", "linux"),
    ("n", "700 streams in a 2 MB small block stream", ["mini-stream", "700", "sequential"], None,
     "linux"),
    ("o", "a directory of 10,000 records, the root's the only one in use",
     ["=directory", "10000"], None, "linux"),
    ("p", "64 MiB sparse: root data and SBAT chains turn on one block",
     ["=sparse-loops", "64"], None, "linux"),
    ("q", "64 MiB sparse: the directory chain turns on one block",
     ["=sparse-directory-loop", "64"], None, "linux"),
    # 300 streams of 4,000 bytes: a small block stream of 1.2 MB, more than is read whole;
    # 9,000 records: a directory of 1.1 MB.
    ("A", "300 streams in 16-byte small blocks, 1.2 MB of them, 512-byte sectors, chain order",
     ["far-small-blocks", "300", "9", "chain-order"], None, "linux"),
    ("B", "the same, consecutive small blocks 0.6 MB apart", ["far-small-blocks", "300", "9"],
     None, "linux"),
    ("C", "the same in 4 KiB sectors, chain order",
     ["far-small-blocks", "300", "12", "chain-order"], None, "linux"),
    ("D", "the same, small blocks apart", ["far-small-blocks", "300", "12"], None, "linux"),
    ("E", "the same in 1 MiB sectors, chain order",
     ["far-small-blocks", "300", "20", "chain-order"], None, "linux"),
    ("F", "the same, small blocks apart", ["far-small-blocks", "300", "20"], None, "linux"),
    ("G", "9,000 empty streams, a directory of 282 sectors of 4 KiB, records in walk order",
     ["directory-across-sectors", "9000", "12", "chain-order"], None, "linux"),
    ("H", "the same, walk taking turns between its halves",
     ["directory-across-sectors", "9000", "12"], None, "linux"),
    ("I", "the same in 2 sectors of 1 MiB, records in walk order",
     ["directory-across-sectors", "9000", "20", "chain-order"], None, "linux"),
    ("J", "the same, walk taking turns between its halves",
     ["directory-across-sectors", "9000", "20"], None, "linux"),
]
# Inputs that are files of the tree rather than the writer's: key, description, what they are.
FILE_INPUTS = [
    ("s", "the 17 KB sample, examples/sample.msi", "sample"),
    ("r", "the real files of the corpus, one run each", "corpus"),
]
# Inputs compared with each other under the table: input, the input it is set against, what
# the ratio tells, the most it should be (None: no target set).
PAIRS = [("f", "e", "Small block stream stored interleaved against contiguous", 1.5),
         ("i", "h", "Letter-case spellings against one spelling, in process", 1.5),
         ("k", "j", "Letter-case spellings against one spelling, OS/2 build", 1.5),
         ("B", "A", "Small blocks far apart against chain order, 512-byte sectors", None),
         ("D", "C", "Small blocks far apart against chain order, 4 KiB sectors", None),
         ("F", "E", "Small blocks far apart against chain order, 1 MiB sectors", None),
         ("H", "G", "Directory walk across sectors against walk order, 4 KiB sectors", None),
         ("J", "I", "Directory walk across sectors against walk order, 1 MiB sectors", None)]
# Inputs whose time is set against `tar -x` of the same tree, and the most it should be.
TAR_TARGETS = {"b": 0.85, "g": 1.0}


# Inputs that skavn may refuse by design, whose exit status is not checked, and sparse inputs,
# whose tables are not counted (their chains turn on one block).
REFUSED = {"p", "q"}
SPARSE = {"p", "q"}
# Inputs that write many files outside the rows set against `tar -x`, also on tmpfs.
ON_TMPFS = {"G", "H", "I", "J"}
# Inputs set against their twins only: olecfexport needs about a minute a run for their
# 98,000 entries, which would add a quarter of an hour to the full run.
NO_PEERS = {"G", "H", "I", "J"}
# The writer's modes whose first argument after the file is the number of streams.
STREAM_COUNTS = {"big-streams", "small-streams", "empty-streams", "nested-streams", "spellings",
                 "mini-stream", "far-small-blocks", "directory-across-sectors"}


def compound_file(dir_sectors, fat_links=()):
    """A compound file of 512-byte sectors made here, for shapes that the writer has no mode
    for: its FAT (and DIFAT) sectors, `dir_sectors` zero-filled directory sectors in one
    chain, then the sectors that `fat_links` (sector, next) name, counted from 0 behind the
    directory. Returns the bytes, the first directory sector and the first sector behind it."""
    extra = max([0] + [s + 1 for link in fat_links for s in link])
    fat, difat = 1, 0
    while True:
        total = fat + difat + dir_sectors + extra
        need_fat = -(-total // 128)
        need_difat = -(-max(0, need_fat - 109) // 127)
        if (need_fat, need_difat) == (fat, difat):
            break
        fat, difat = need_fat, need_difat
    first_dir = fat + difat
    behind = first_dir + dir_sectors
    entries = [-1] * (fat * 128)
    entries[:fat] = [-3] * fat
    entries[fat:first_dir] = [-4] * difat
    entries[first_dir:behind] = list(range(first_dir + 1, behind)) + [-2]
    for sector, following in fat_links:
        entries[behind + sector] = behind + following
    data = bytearray(512 * (1 + total))
    data[0:8] = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1])
    struct.pack_into("<HHHHH", data, 0x18, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<iiiiiiii", data, 0x2C, fat, first_dir, 0, 4096, -2, 0,
                     fat if difat else -2, difat)
    in_header = min(fat, 109)
    struct.pack_into("<109i", data, 0x4C, *range(in_header), *[-1] * (109 - in_header))
    struct.pack_into(f"<{len(entries)}i", data, 512, *entries)
    rest = list(range(109, fat))
    for k in range(difat):
        chunk = rest[127 * k:127 * (k + 1)]
        chunk += [-1] * (127 - len(chunk)) + [fat + k + 1 if k + 1 < difat else -2]
        struct.pack_into("<128i", data, 512 * (1 + fat + k), *chunk)
    return data, first_dir, behind


def put_root(data, first_dir, start, size):
    offset = 512 * (1 + first_dir)
    name = "Root Entry".encode("utf-16-le") + b"\0\0"
    data[offset:offset + len(name)] = name
    struct.pack_into("<HBB", data, offset + 0x40, len(name), 5, 1)
    struct.pack_into("<iii", data, offset + 0x44, -1, -1, -1)
    struct.pack_into("<ii", data, offset + 0x74, start, size)


def make_own_input(kind, path, amount):
    """The inputs that bench makes itself; `amount` is records or, for sparse files, the
    apparent size in MiB."""
    size = None
    if kind == "=directory":
        data, first_dir, _ = compound_file(-(-amount // 4))
        put_root(data, first_dir, -2, 0)
    elif kind == "=sparse-loops":
        # Behind the directory: the SBAT's one sector and the root's data, each its own next,
        # the SBAT as long as a count and the root's data as long as an entry can claim.
        data, first_dir, behind = compound_file(1, fat_links=[(0, 0), (1, 1)])
        struct.pack_into("<ii", data, 0x3C, behind, 0x7FFFFFFF)
        put_root(data, first_dir, behind + 1, 0x7FFFFFFF)
        size = amount << 20
    elif kind == "=sparse-directory-loop":
        data, first_dir, _ = compound_file(1)
        put_root(data, first_dir, -2, 0)
        struct.pack_into("<i", data, 512 + 4 * first_dir, first_dir)
        size = amount << 20
    else:
        raise ValueError(kind)
    with open(path, "wb") as out:
        out.write(data)
        if size:
            out.truncate(size)


def run(args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def build(build_dir, os2_build_dir):
    run(["cmake", "--preset", "default", "-B", str(build_dir)], cwd=ROOT,
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(build_dir), "--target", "skavn", "make_compound_file",
         "in_memory_run"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--preset", "os2", "-B", str(os2_build_dir)], cwd=ROOT,
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(os2_build_dir), "--target", "skavn"], cwd=ROOT,
        stdout=subprocess.DEVNULL)


def table_bytes(path):
    """What the design holds in memory for a container: BAT, SBAT, directory and the
    root entry's data (the small block stream), read from its header and tables."""
    data = path.read_bytes()
    shift = struct.unpack_from("<H", data, 0x1E)[0]
    size = 1 << shift
    fat_count, first_dir = struct.unpack_from("<iI", data, 0x2C)
    mini_fat_count = struct.unpack_from("<i", data, 0x40)[0]
    first_difat, difat_count = struct.unpack_from("<iI", data, 0x44)
    offset = lambda sector: (sector + 1) * size
    fat_sectors = list(struct.unpack_from("<109i", data, 0x4C))
    sector = first_difat
    for _ in range(difat_count):
        entries = struct.unpack_from(f"<{size // 4}i", data, offset(sector))
        fat_sectors += entries[:-1]
        sector = entries[-1]
    fat = []
    for sector in fat_sectors[:fat_count]:
        fat += struct.unpack_from(f"<{size // 4}i", data, offset(sector))
    dir_sectors, sector = 0, first_dir
    while 0 <= sector < len(fat) and dir_sectors <= len(fat):
        dir_sectors, sector = dir_sectors + 1, fat[sector]
    root_size = struct.unpack_from("<I", data, offset(first_dir) + 0x78)[0]
    return (fat_count + mini_fat_count + dir_sectors) * size + root_size


# A single file below this size is timed without a shell, SMALL_RUNS times; a folder of files,
# a tenth as often.
SMALL_FILE = 1 << 20
SMALL_RUNS = 300
# A row in which the check run of a command or peer took longer (seconds) is timed in
# SLOW_RUNS runs without warm-up.
SLOW_RUN = 5
SLOW_RUNS = 3
# The commands of a row take turns in this many rounds at the most (see hyperfine()).
ROUNDS = 10


def remove(path):
    """rm -rf: a tree 1,000 folders deep is deeper than shutil.rmtree recurses."""
    run(["rm", "-rf", str(path)])


def hyperfine(commands, prepare, runs, warmup, json_path, refused=False, shell=True):
    """Times `commands`, each run after `prepare`, and returns each one's median in seconds.
    The commands take turns: up to ROUNDS calls of hyperfine, each of which times every command
    for its share of the runs (the warm-up runs in the first), so that a machine whose speed
    drifts during a row moves all of its commands alike rather than the one timed last."""
    rounds = max(min(runs, ROUNDS), 1)
    options = ["--export-json", str(json_path), "--prepare", prepare]
    if refused:
        options.append("--ignore-failure")
    if not shell:
        # Without a shell the preparation, a shell line, runs from a script of its own.
        script = json_path.with_suffix(".prepare.sh")
        script.write_text(prepare + "\n")
        options[options.index(prepare)] = f"sh {q(script)}"
        options.append("--shell=none")
    for name, command in commands:
        options += ["--command-name", name, command]
    times = {name: [] for name, _ in commands}
    for turn in range(rounds):
        share = runs // rounds + (1 if turn < runs % rounds else 0)
        run(["hyperfine", "--style", "basic", "--warmup", str(warmup if turn == 0 else 0),
             "--runs", str(share), *options], stdout=subprocess.DEVNULL)
        for result in json.loads(json_path.read_text())["results"]:
            times[result["command"]] += result["times"]
    return {name: statistics.median(seconds) for name, seconds in times.items()}


def accepts(command, prepare, seconds):
    """Whether a peer extracts the file at all (exit status 0) within `seconds`, and the
    seconds it took."""
    subprocess.run(prepare, shell=True, check=True)
    start = time.monotonic()
    try:
        # A loop over a folder's files runs in the shell itself; one command replaces it.
        shell_line = command if command.startswith("for ") else "exec " + command
        ok = subprocess.run(shell_line, shell=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=seconds,
                            start_new_session=True).returncode == 0
    except subprocess.TimeoutExpired:
        ok = False
    return ok, time.monotonic() - start


def reads(command, prepare, seconds):
    """Runs a shell line once after `prepare` and returns its seconds, its read bytes and read
    calls (rchar and syscr of /proc/PID/io, read when it has ended but before it is reaped), and
    whether it was stopped after `seconds`: then the counts are those it had reached."""
    subprocess.run(prepare, shell=True, check=True)
    shell_line = command if command.startswith("for ") else "exec " + command
    start = time.monotonic()
    process = subprocess.Popen(shell_line, shell=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    timed_out = False
    try:
        while os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            if time.monotonic() - start > seconds:
                timed_out = True
                break
            time.sleep(0.002)
        elapsed = time.monotonic() - start
        counts = dict(line.split(": ") for line in
                      Path(f"/proc/{process.pid}/io").read_text().splitlines())
    finally:
        if process.poll() is None:
            os.killpg(process.pid, 9)
        process.wait()
    return {"seconds": elapsed, "rchar": int(counts["rchar"]), "syscr": int(counts["syscr"]),
            "timed_out": timed_out}


def peak_memory_kib(command, out, refused=False):
    remove(out)
    result = subprocess.run(["/usr/bin/time", "-v", *command], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=not refused)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    raise RuntimeError("no peak memory in the output of /usr/bin/time -v")


def q(path):
    return f"'{path}'"


def each_file(folder, command):
    """A shell loop that runs `command` once for every file in `folder`, as $f, its name as $n."""
    return f"for f in {q(folder)}/*; do n=${{f##*/}}; {command} > /dev/null || exit 1; done"


def measure(programs, work, key, source, limit, runner, args):
    out = work / f"out-{key}"
    prepare = f"rm -rf {q(out)} {q(work / 'peer')} && mkdir -p {q(out)} {q(work / 'peer')}"
    if runner == "memory":
        skavn = [str(programs["memory"]), str(source)]
    else:
        skavn = [str(programs[runner]), str(source), str(out)]
    peers = []
    if source.is_dir():
        commands = [("skavn", each_file(source, f'{q(programs[runner])} "$f" {q(out)}/"$n"'))]
        if args.before:
            commands.append(("before", each_file(source, f'{q(args.before)} "$f" {q(out)}/"$n"')))
        if shutil.which("7zz"):
            peers.append(("7zz", each_file(
                source, f'7zz x -y -bso0 -bsp0 -o{q(work / "peer")}/"$n" "$f"')))
        if shutil.which("olecfexport"):
            peers.append(("olecfexport", each_file(
                source, f'olecfexport -t {q(work / "peer")}/"$n" "$f"')))
    else:
        commands = [("skavn", " ".join(q(part) for part in skavn))]
        if args.before and runner == "linux":
            commands.append(("before", f"{q(args.before)} {q(source)} {q(out)}"))
        if runner == "linux" and shutil.which("7zz"):
            peers.append(("7zz", f"7zz x -y -bso0 -bsp0 -o{q(work / 'peer')} {q(source)}"))
        if runner == "linux" and shutil.which("olecfexport"):
            peers.append(("olecfexport", f"olecfexport -t {q(work / 'peer' / 'x')} {q(source)}"))
    # skavn and the build --before names: one run each for the reads, which also tells whether
    # it ends within the timeout.
    io = {}
    for name, command in list(commands):
        if name in ("skavn", "before"):
            io[name] = reads(command, prepare, args.timeout)
            if io[name]["timed_out"]:
                commands.remove((name, command))
                print(f"  ({name} takes over {args.timeout} s on input {key}; not timed)",
                      file=sys.stderr)
    if args.no_peers or key in NO_PEERS:
        peers = []
    checks = [r["seconds"] for r in io.values()]
    for name, command in peers:
        ok, seconds = accepts(command, prepare, args.peer_timeout)
        if ok:
            commands.append((name, command))
            checks.append(seconds)
        else:
            print(f"  ({name} fails on input {key} or takes over {args.peer_timeout} s; "
                  "left out)", file=sys.stderr)
    if limit == "dd":
        commands.append(("dd", f"dd if={q(source)} of={q(work / 'peer' / 'copy')} bs=1M "
                               "status=none"))
    if limit == "tar" and not io["skavn"]["timed_out"]:
        tree = work / f"{key}.tar"
        remove(out)
        run(skavn, stdout=subprocess.DEVNULL)
        run(["tar", "-cf", str(tree), "-C", str(out), "."])
        commands.append(("tar", f"tar -xf {q(tree)} -C {q(work / 'peer')}"))
    refused = key in REFUSED
    runs, warmup, shell = args.runs, args.warmup, True
    if args.small:
        pass  # a quick look, not a measurement
    elif source.is_dir():
        # Many runs of a few milliseconds each: a handful would measure the machine's moods.
        runs = max(runs, SMALL_RUNS // 10)
    elif source.stat().st_size < SMALL_FILE:
        # A run takes a few milliseconds, of which a shell's start would be half: each
        # command is started on its own, many times.
        runs, warmup, shell = max(runs, SMALL_RUNS), max(warmup, SMALL_RUNS // 10), False
    if any(seconds > SLOW_RUN for seconds in checks):
        runs, warmup = min(runs, SLOW_RUNS), 0
    medians = {}
    if commands:
        medians = hyperfine(commands, prepare, runs, warmup, work / f"{key}.json", refused, shell)
    medians["io"] = io
    # A folder's peak and tables are those of its file that takes the most memory; a command
    # that took too long has none.
    if io["skavn"]["timed_out"]:
        medians["peak_kib"] = None
        medians["tables_kib"] = (None if key in SPARSE or source.is_dir()
                                 else table_bytes(source) // 1024)
    elif source.is_dir():
        files = sorted(source.iterdir())
        medians["peak_kib"] = max(
            peak_memory_kib([str(programs[runner]), str(f), str(out / "peak")], out / "peak")
            for f in files)
        medians["tables_kib"] = max(table_bytes(f) for f in files) // 1024
    else:
        medians["peak_kib"] = peak_memory_kib(skavn, out, refused)
        if args.before and runner == "linux" and not io["before"]["timed_out"]:
            medians["before_peak_kib"] = peak_memory_kib(
                [str(args.before), str(source), str(out)], out, refused)
        medians["tables_kib"] = None if key in SPARSE else table_bytes(source) // 1024
    remove(out)
    remove(work / "peer")
    (work / f"{key}.tar").unlink(missing_ok=True)
    return medians


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def cell(value):
    if value is None:
        return "—"
    # A run over a small file takes milliseconds: a fourth digit keeps it readable.
    return f"{value:.4f}" if value < 0.1 else f"{value:.3f}"


def ratio(mine, other):
    return "—" if mine is None or other is None else f"{mine / other:.2f}"


def time_cell(r, name="skavn"):
    io = r["io"].get(name)
    return "timeout" if io and io["timed_out"] else cell(r.get(name))


def amount(count):
    """Bytes in decimal units, three digits."""
    for unit, size in (("GB", 10**9), ("MB", 10**6), ("kB", 10**3)):
        if count >= size:
            value = count / size
            return f"{value:.3g} {unit}" if value < 1000 else f"{value:,.0f} {unit}"
    return f"{count} B"


def read_cells(io, streams):
    """Read bytes, read calls and calls per stream; "≥" marks a run stopped by the timeout."""
    mark = "≥ " if io["timed_out"] else ""
    per_stream = f"{mark}{io['syscr'] / streams:.3g}" if streams else "—"
    return f"{mark}{amount(io['rchar'])} | {mark}{io['syscr']:,} | {per_stream}"


def stream_count(make_args):
    if make_args and make_args[0] in STREAM_COUNTS:
        return int(make_args[1])
    return None


def mib(kib):
    return "—" if kib is None else f"{kib / 1024:.0f} MiB"


def print_before_peaks(inputs, results):
    print("\n| input | skavn peak | before peak | skavn read | read calls | before read "
          "| read calls |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for key, description, *_ in inputs:
        r = results[key]
        if "before" in r["io"]:
            mine, theirs = r["io"]["skavn"], r["io"]["before"]
            cells = [f"{'≥ ' if io['timed_out'] else ''}{text}" for io in (mine, theirs)
                     for text in (amount(io["rchar"]), f"{io['syscr']:,}")]
            print(f"| ({key}) {description} | {mib(r['peak_kib'])} "
                  f"| {mib(r.get('before_peak_kib'))} | {' | '.join(cells)} |")


def pair_ratio(results, key, other, counter):
    """skavn's `counter` of `key` against that of `other`; a lower bound when `key` was stopped,
    nothing when `other` was."""
    mine, theirs = results[key]["io"]["skavn"], results[other]["io"]["skavn"]
    if theirs["timed_out"] or theirs[counter] == 0:
        return "—"
    value = mine[counter] / theirs[counter]
    text = f"{value:,.0f}" if value >= 100 else f"{value:.2f}"
    return f"{'≥ ' if mine['timed_out'] else ''}{text}"


def print_pair(results, key, other, description, target):
    stopped = [k for k in (key, other) if results[k]["io"]["skavn"]["timed_out"]]
    if stopped:
        times = "timeout: " + ", ".join(f"({k})" for k in stopped)
    else:
        times = ratio(results[key]["skavn"], results[other]["skavn"])
    goal = f" (target: at most {target})" if target is not None else ""
    print(f"\n{description}, skavn ({key})/({other}): {times}{goal}; read bytes "
          f"{pair_ratio(results, key, other, 'rchar')}, read calls "
          f"{pair_ratio(results, key, other, 'syscr')}")


def print_table(inputs, results, compared):
    print(f"\n{os.cpu_count()} × {cpu_model()}, {platform.system()} {platform.release()}, "
          f"{time.strftime('%Y-%m-%d')}; medians in seconds\n")
    before_head = "| before | skavn/before " if compared else ""
    print(f"| input | skavn {before_head}| 7zz | skavn/7zz | olecfexport | skavn/olecfexport "
          "| limit | skavn/limit | skavn peak | tables + 8 MiB | skavn read | read calls "
          "| calls/stream |")
    print("|---|---:" + ("|---:|---:" if compared else "")
          + "|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|")
    for key, description, make_args, limit, _ in inputs:
        r = results[key]
        mine = r.get("skavn")
        limit_time = r.get(limit) if limit else None
        limit_text = f"`{limit}` {cell(limit_time)}" if limit else "—"
        budget = "—" if r["tables_kib"] is None else f"{(r['tables_kib'] + 8 * 1024) / 1024:.0f} MiB"
        before = (f"| {time_cell(r, 'before')} | {ratio(mine, r.get('before'))} "
                  if compared else "")
        print(f"| ({key}) {description} | {time_cell(r)} {before}| {cell(r.get('7zz'))} "
              f"| {ratio(mine, r.get('7zz'))} | {cell(r.get('olecfexport'))} "
              f"| {ratio(mine, r.get('olecfexport'))} | {limit_text} "
              f"| {ratio(mine, limit_time)} | {mib(r['peak_kib'])} | {budget} "
              f"| {read_cells(r['io']['skavn'], stream_count(make_args))} |")
    for key, other, description, target in PAIRS:
        if key in results and other in results:
            print_pair(results, key, other, description, target)
    for key, target in TAR_TARGETS.items():
        if key in results and results[key].get("tar"):
            print(f"\nskavn/`tar -x` on tmpfs, ({key}): "
                  f"{ratio(results[key].get('skavn'), results[key]['tar'])} "
                  f"(target: at most {target})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--small", action="store_true", help="tiny inputs, few runs")
    parser.add_argument("--work", type=Path, default=Path("/tmp/skavn-bench"),
                        help="where inputs and outputs go (default /tmp/skavn-bench)")
    parser.add_argument("--tmpfs", type=Path, default=Path("/dev/shm/skavn-bench"),
                        help="where the many-small-stream rows write (default "
                             "/dev/shm/skavn-bench); it should be on tmpfs")
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build" / "default")
    parser.add_argument("--os2-build-dir", type=Path, default=ROOT / "build" / "os2")
    parser.add_argument("--no-build", action="store_true", help="use the build as it is")
    parser.add_argument("--runs", type=int, default=None)
    parser.add_argument("--warmup", type=int, default=None)
    parser.add_argument("--peer-timeout", type=int, default=60,
                        help="a peer that needs longer for one run is left out (seconds)")
    parser.add_argument("--timeout", type=float, default=60,
                        help="a run of skavn or of the build --before names that needs longer "
                             "is stopped and not timed; the table says timeout (seconds)")
    parser.add_argument("--only", default=None,
                        help="inputs to run, e.g. 'abA' (default: all)")
    parser.add_argument("--no-peers", action="store_true",
                        help="only skavn, the build --before names and the limits")
    parser.add_argument("--before", type=Path, default=None,
                        help="the skavn of another build, timed beside this one in every row")
    parser.add_argument("--corpus", type=Path, default=ROOT / "tests" / "data" / "corpus",
                        help="the folder of real files for input (r)")
    args = parser.parse_args()
    args.runs = args.runs or (2 if args.small else 10)
    args.warmup = args.warmup if args.warmup is not None else (1 if args.small else 2)
    chosen = args.only
    if chosen is None:
        chosen = "".join(i[0] for i in FULL_INPUTS + FILE_INPUTS)
    inputs = [i for i in (SMALL_INPUTS if args.small else FULL_INPUTS) if i[0] in chosen]
    files = [i for i in FILE_INPUTS if i[0] in chosen]

    for tool in ("hyperfine", "/usr/bin/time", "tar", "dd"):
        if not shutil.which(tool):
            sys.exit(f"bench: {tool} is missing (Debian: hyperfine, time, tar, coreutils)")
    if not args.no_build:
        build(args.build_dir, args.os2_build_dir)
    programs = {"linux": args.build_dir / "skavn",
                "memory": args.build_dir / "bench" / "in_memory_run",
                "os2": args.os2_build_dir / "skavn"}
    writer = args.build_dir / "testing" / "writer" / "make_compound_file"
    args.work.mkdir(parents=True, exist_ok=True)
    args.tmpfs.mkdir(parents=True, exist_ok=True)

    results = {}
    for key, description, make_args, limit, runner in inputs:
        work = (args.tmpfs if limit == "tar" or key in ON_TMPFS else args.work).resolve()
        source = work / f"{key}.cfb"
        print(f"input ({key}): {description}", file=sys.stderr)
        if make_args[0].startswith("="):
            make_own_input(make_args[0], source, int(make_args[1]))
        else:
            run([str(writer), make_args[0], str(source), *make_args[1:]])
        results[key] = measure(programs, work, key, source, limit, runner, args)
        source.unlink()
    for key, description, kind in files:
        print(f"input ({key}): {description}", file=sys.stderr)
        folder = args.work.resolve() / f"{key}-files"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        if kind == "sample":
            shutil.copy(ROOT / "examples" / "sample.msi", folder / "sample.msi")
            source = folder / "sample.msi"
        else:
            for f in sorted(args.corpus.iterdir()):
                if f.is_file() and f.suffix not in (".json", ".md"):
                    shutil.copy(f, folder / f.name)
            source = folder
        results[key] = measure(programs, args.work.resolve(), key, source, None, "linux", args)
        shutil.rmtree(folder)
    every = inputs + [(k, d, None, None, "linux") for k, d, _ in files]
    print_table(every, results, args.before)
    if args.before:
        print_before_peaks(every, results)


if __name__ == "__main__":
    main()
