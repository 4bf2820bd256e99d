#!/usr/bin/env python3
"""Checks that every include between the engine's folders runs downward.

The floors are read from docs/LAYOUT.md, from the lines of the form
    floor N │ folder folder ... │ what they hold
A unit may include its own folder and the folders on lower floors; an
include that runs to a folder on the same floor or a higher one is named
with its file and line. Cycles between folders are reported too (the floors
forbid them, but the report names the folders of a circle plainly).
Exit status 0 when all is well, 1 otherwise.

Usage: check_floors.py [source root]   (default: the folder above scripts/)
"""
import os
import re
import sys

FLOOR_LINE = re.compile(r'^floor\s+(\d+)\s*│([^│]+)│')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"')


def read_floors(root):
    path = os.path.join(root, 'docs', 'LAYOUT.md')
    floors = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            m = FLOOR_LINE.match(line.strip())
            if not m:
                continue
            for folder in m.group(2).split():
                if folder in floors:
                    sys.exit(f'{path}: {folder} stands on two floors')
                floors[folder] = int(m.group(1))
    if not floors:
        sys.exit(f'{path}: no "floor N │ folders │" lines')
    return floors


def engine_dirs(root):
    """The folders CMakeLists.txt builds into the engine (TAVO_ENGINE_DIRS)."""
    try:
        text = open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8').read()
    except OSError:
        return []
    m = re.search(r'set\(TAVO_ENGINE_DIRS([^)]*)\)', text)
    return m.group(1).split() if m else []


def cycles(edges):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return out


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    floors = read_floors(root)
    problems = []
    for d in engine_dirs(root):
        if d not in floors:
            problems.append(f'CMakeLists.txt: engine folder {d} stands on no floor in docs/LAYOUT.md')
    edges = {}
    for folder in sorted(floors):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith(('.h', '.cpp', '.def')):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target == folder:
                            continue
                        if target not in floors:
                            if os.path.isdir(os.path.join(root, target)):
                                problems.append(f'{rel}:{number}: "{target}/" stands on no floor in docs/LAYOUT.md')
                            continue
                        edges.setdefault(folder, set()).add(target)
                        if floors[target] > floors[folder]:
                            problems.append(f'{rel}:{number}: {line.strip()} runs up from {folder} '
                                            f'(floor {floors[folder]}) to {target} (floor {floors[target]})')
                        elif floors[target] == floors[folder]:
                            problems.append(f'{rel}:{number}: {line.strip()} runs sideways from {folder} '
                                            f'to {target} (both floor {floors[folder]})')
    for comp in cycles(edges):
        problems.append('folders in a circle (each reaches the others through includes): ' + ', '.join(comp))
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include(s) against the floors of docs/LAYOUT.md')
        return 1
    print(f'floors: {len(floors)} folders, every include runs downward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
