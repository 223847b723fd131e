#!/usr/bin/env python3
"""Counts the functions and files of skavn's own code that one big stream passes on its way
from Run to its closed file: the calls that lead to ExportStream and every function entered
while it runs, for a container that holds one stream of 1 MiB in big blocks, without a
companion. The build is instrumented (-finstrument-functions, -O0, no PIE) so that every
function counts once whether or not a compiler would inline it. It needs g++ (or any
compiler that takes -finstrument-functions), CMake, Ninja and llvm-symbolizer (Debian's llvm)."""

import argparse
import collections
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def build(build_dir):
    # The hooks come first: the compiler checks that cmake makes links them too.
    subprocess.run(["c++", "-O2", "-c", os.path.join(HERE, "trace_hooks.cc"), "-o",
                    os.path.join(build_dir, "trace_hooks.o")], check=True)
    flags = "-O0 -finstrument-functions -finstrument-functions-exclude-file-list=/usr/"
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_FLAGS=" + flags,
                    "-DCMAKE_POSITION_INDEPENDENT_CODE=OFF",
                    "-DCMAKE_EXE_LINKER_FLAGS=-no-pie " + os.path.join(build_dir, "trace_hooks.o")],
                   check=True, stdout=subprocess.DEVNULL)
    # The hooks are no input that the build knows of: the programs are linked anew each time.
    for program in ["skavn", os.path.join("testing", "writer", "make_compound_file")]:
        if os.path.exists(os.path.join(build_dir, program)):
            os.remove(os.path.join(build_dir, program))
    subprocess.run(["cmake", "--build", build_dir, "--target", "skavn", "make_compound_file"],
                   check=True, stdout=subprocess.DEVNULL)


def symbolize(program, addresses):
    # llvm-symbolizer places a header's function in its header, where addr2line may name the
    # file that it was compiled for.
    out = subprocess.run(["llvm-symbolizer", "--obj=" + program] + addresses,
                         check=True, capture_output=True, text=True).stdout.split("\n\n")
    names = {}
    for address, entry in zip(addresses, out):
        function, location = entry.strip().splitlines()[:2]
        place, line = location.split(":")[:2]
        place = os.path.relpath(place, ROOT)
        # Headers are compiled from the layers' copies in the build tree.
        if "/layers/" in place:
            place = place.split("/", place.split("/").index("layers") + 2)[-1]
        names[address] = (function, place, int(line))
    return names


def is_one_line(path, line):
    """Whether the function that starts at `line` of `path` is written on that line whole."""
    try:
        with open(path) as source:
            text = source.read().splitlines()[line - 1]
    except (OSError, IndexError):
        return False
    return "{" in text and text.rstrip().endswith("}")


def entered_within(trace, names, function_name):
    """The functions entered while the first call of `function_name` runs, it included."""
    entered, depth = collections.OrderedDict(), 0
    for line in trace:
        kind, address = line.split()
        if kind == ">":
            if depth or names[address][0].startswith(function_name + "("):
                depth += 1
                entered.setdefault(address, None)
        elif depth:
            depth -= 1
            if depth == 0:
                break
    return list(entered)


def callers_of(trace, names, function_name):
    """The calls from Run down to the first call of `function_name`, that one left out."""
    stack = []
    for line in trace:
        kind, address = line.split()
        if kind == "<":
            stack.pop()
            continue
        if names[address][0].startswith(function_name + "("):
            callers = [names[caller][0] for caller in stack]
            run = next(i for i, name in enumerate(callers) if name.startswith("skavn::Run("))
            return stack[run:]
        stack.append(address)
    return []


def stream_path(trace, names):
    """The functions on the stack when ExportStream is entered, then all entered inside it."""
    path = callers_of(trace, names, "skavn::ExportStream")
    return path + entered_within(trace, names, "skavn::ExportStream")


def short_name(function):
    """The function's name without its namespaces' and its parameters."""
    function = function.replace("(anonymous namespace)::", "").replace("skavn::", "")
    return function[:function.index("(")] if "(" in function else function


def summary(addresses, names):
    files = {names[address][1] for address in addresses}
    one_line = sum(is_one_line(os.path.join(ROOT, names[a][1]), names[a][2]) for a in addresses)
    return f"{len(addresses)} functions in {len(files)} files, {one_line} of them of one line"


def main():
    global ROOT
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", default=ROOT, help="the tree to count, e.g. another worktree")
    parser.add_argument("--build-dir", help="default: build/stream-path in that tree")
    parser.add_argument("--list", action="store_true", help="print every function")
    args = parser.parse_args()
    ROOT = os.path.abspath(args.source)
    args.build_dir = args.build_dir or os.path.join(ROOT, "build", "stream-path")
    os.makedirs(args.build_dir, exist_ok=True)
    build(args.build_dir)
    program = os.path.join(args.build_dir, "skavn")
    writer = os.path.join(args.build_dir, "testing", "writer", "make_compound_file")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "one.cfb")
        subprocess.run([writer, "big-streams", source, "1", "1"], check=True,
                       stdout=subprocess.DEVNULL)
        trace_path = os.path.join(work, "skavn.trace")
        subprocess.run([program, source, os.path.join(work, "out")], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, SKAVN_TRACE=trace_path))
        with open(trace_path) as trace:
            lines = trace.read().splitlines()
    addresses = sorted({line.split()[1] for line in lines})
    names = symbolize(program, addresses)
    path = stream_path(lines, names)
    if args.list:
        files = collections.OrderedDict()
        for address in path:
            function, place, line = names[address]
            short = is_one_line(os.path.join(ROOT, place), line)
            files.setdefault(place, []).append(function + ("  [one line]" if short else ""))
        for place, functions in files.items():
            print(place)
            for function in functions:
                print("   ", function)
    print("from Run to the closed file:", summary(path, names))
    # The anonymous namespace's CopyStream, whose name the symbolizer gives with its namespace.
    loop = entered_within(lines, names, "skavn::(anonymous namespace)::CopyStream")
    if args.list:
        print("the copy loop:", ", ".join(short_name(names[a][0]) for a in loop))
    print("the copy loop alone:", summary(loop, names))


if __name__ == "__main__":
    sys.exit(main())
