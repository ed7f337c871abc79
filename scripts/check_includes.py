#!/usr/bin/env python3
"""Check that the code's #include lines keep the layers' one-way dependencies.

The layers are written once, in layers.txt at the top of the tree: each
library, its folder and the libraries it may use, from the bottom up. Compared
with the code:
  - every library the CMakeLists make has its line there (tests, benchmarks,
    fuzz targets and packaging aside);
  - a library may use only libraries on lines above its own in layers.txt;
  - its target_link_libraries lines (taken from the CMakeLists.txt files,
    followed through PUBLIC and INTERFACE links) stay within what it may use;
  - a file may include only headers of its own library and of the libraries
    it links and may use;
  - within a folder the files form no circle: taking a header and the source
    file of the same name as one unit, no unit includes, through any chain,
    one that includes it back;
  - the tests, benchmarks and fuzz targets: nothing outside tests/ includes a
    test file, a test includes test files only of its own area and of
    tests/support/, no benchmark or fuzz target includes another's files,
    each program (kv_test, kv_bench and kv_fuzz_target lines of their
    CMakeLists) includes only headers of the libraries it links, and every
    bench/*.cpp and fuzz/*.cpp is one of those programs.

Usage: scripts/check_includes.py [SOURCE_DIR]. Prints one line per violation
and exits 1 when there is any, 0 when the tree keeps its layers.
"""
import os
import re
import sys

LAYER_LINE = re.compile(r"^(\S+)\s+([^\s(:]+)(?:\(([^)]*)\))?\s*:\s*(.*)$")
USE = re.compile(r"^([^\[\]]+)(?:\[([^\]]*)\])?$")


def read_layers(root):
    """LIBS (library -> (folder, stems or None)), ALLOWED (library -> what it
    may use), ONLY ((user, used) -> its only headers) and what is wrong with
    the file itself."""
    libs, allowed, only, order, problems = {}, {}, {}, [], []
    path = os.path.join(root, "layers.txt")
    for lineno, line in enumerate(open(path), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        m = LAYER_LINE.match(line)
        if not m:
            problems.append(f"layers.txt:{lineno}: not a layer line: {line}")
            continue
        lib, folder, stems, uses = m.groups()
        libs[lib] = (folder, set(s.strip() for s in stems.split(",")) if stems else None)
        allowed[lib] = set()
        for word in uses.split():
            u = USE.match(word)
            if not u:
                problems.append(f"layers.txt:{lineno}: not a library: {word}")
                continue
            used, headers = u.groups()
            if used not in order:
                problems.append(f"layers.txt:{lineno}: {lib} uses {used}, "
                                f"which is not on a line above it")
            allowed[lib].add(used)
            if headers:
                only[(lib, used)] = set(h.strip() for h in headers.split(","))
        order.append(lib)
    return libs, allowed, only, problems


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LINK = re.compile(r"target_link_libraries\(\s*(\S+)([^)]*)\)", re.S)
ADD_EXE = re.compile(r"add_executable\(\s*(\S+)\s+([^)]*)\)", re.S)
ADD_LIB = re.compile(r"add_library\(\s*(\S+)")
# Folders whose libraries are no layer of the programs.
NOT_LAYERS = ("tests", "bench", "fuzz", "packaging")


def unnamed_libraries(root, libs):
    """Libraries the CMakeLists make that layers.txt does not name."""
    found = []
    for here, dirs, files in os.walk(root):
        rel = os.path.relpath(here, root)
        top = rel.split(os.sep)[0]
        if rel != "." and (top.startswith(("build", ".")) or top in NOT_LAYERS):
            dirs[:] = []
            continue
        if "CMakeLists.txt" in files:
            text = re.sub(r"#.*", "", open(os.path.join(here, "CMakeLists.txt")).read())
            for m in ADD_LIB.finditer(text):
                if m.group(1) not in libs:
                    found.append((os.path.join(rel, "CMakeLists.txt"), m.group(1)))
    return sorted(set(found))


def read_links(root):
    """Direct links of every library and executable, from the CMakeLists."""
    links, exes = {}, {}
    for folder in {f for f, _ in LIBS.values()}:
        path = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        text = re.sub(r"#.*", "", open(path).read())
        for m in LINK.finditer(text):
            words = [w for w in m.group(2).split()
                     if w not in ("PUBLIC", "PRIVATE", "INTERFACE")]
            links.setdefault(m.group(1), set()).update(
                w for w in words if w in LIBS)
        for m in ADD_EXE.finditer(text):
            exes[m.group(1)] = (folder, m.group(2).split())
    return links, exes


def closure(lib, links):
    seen, todo = set(), [lib]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def owner(relpath, exe_sources):
    """The library (or executable) a file of the tree belongs to."""
    folder, name = os.path.split(relpath)
    stem = os.path.splitext(name)[0]
    if (folder, name) in exe_sources:
        return exe_sources[(folder, name)]
    fallback = None
    for lib, (libdir, stems) in LIBS.items():
        if libdir != folder:
            continue
        if stems is None:
            fallback = lib
        elif stem in stems:
            return lib
    return fallback


def circles(graph):
    """One circle (a list of nodes, each including the next and the last
    the first) through every group of nodes that reach each other."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.add(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(path_around(v, group, graph))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def path_around(start, group, graph):
    """A shortest circle from start back to it within the group."""
    back = {start: None}
    todo = [start]
    while todo:
        v = todo.pop(0)
        for w in sorted(graph.get(v, ())):
            if w == start:
                path = [v]
                while back[path[-1]] is not None:
                    path.append(back[path[-1]])
                return path[::-1]
            if w in group and w not in back:
                back[w] = v
                todo.append(w)
    return [start]


PROGRAM = re.compile(r"^\s*(kv_test|kv_bench|kv_fuzz_target)\(\s*(\S+)([^)]*)\)", re.M)
# Files of the program folders that belong to no one program.
SHARED = {("fuzz", "replay_main.cpp")}


def program_files(root, links):
    """(file, the libraries its program links or None for a shared file),
    for every source file and header of tests/, bench/ and fuzz/, and the
    problems of files that are no program's."""
    found, problems = [], []
    programs = {}  # (kind, name) -> linked libraries, closed
    for top in ("tests", "bench", "fuzz"):
        path = os.path.join(root, top, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        text = re.sub(r"#.*", "", open(path).read())
        for m in PROGRAM.finditer(text):
            if m.group(2).startswith("$"):
                continue  # the function's own definition
            libs = set()
            for w in m.group(3).split():
                if w in LIBS:
                    libs |= {w} | closure(w, links)
            programs[(m.group(1), m.group(2))] = libs
    for top in ("tests", "bench", "fuzz"):
        full = os.path.join(root, top)
        if not os.path.isdir(full):
            continue
        for here, dirs, files in os.walk(full):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                rel = os.path.relpath(os.path.join(here, name), root)
                parts = rel.split(os.sep)
                stem = os.path.splitext(name)[0]
                libs = None
                if top == "tests" and len(parts) == 3 and parts[1] != "support":
                    libs = programs.get(("kv_test", parts[1]))
                elif top == "bench" and len(parts) == 2:
                    libs = programs.get(("kv_bench", stem))
                    if libs is None and name.endswith(".cpp"):
                        problems.append(f"{rel}: no kv_bench line in bench/CMakeLists.txt")
                elif top == "fuzz" and len(parts) == 2 and (top, name) not in SHARED:
                    libs = programs.get(("kv_fuzz_target", stem))
                    if libs is None and name.endswith(".cpp"):
                        problems.append(f"{rel}: no kv_fuzz_target line in fuzz/CMakeLists.txt")
                found.append((rel, libs))
    return found, problems


def program_problems(root, links):
    """What the tests, benchmarks and fuzz targets include against the rules."""
    files, problems = program_files(root, links)
    for rel, libs in files:
        parts = rel.split(os.sep)
        top = parts[0]
        area = parts[1] if top == "tests" and len(parts) == 3 else None
        for lineno, line in enumerate(open(os.path.join(root, rel), errors="replace"), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            if "/" not in target:
                target = os.path.join(os.path.dirname(rel), target)
            if not os.path.exists(os.path.join(root, target)):
                continue
            tparts = target.split("/")
            if tparts[0] in ("tests", "bench", "fuzz"):
                if tparts[0] != top:
                    problems.append(f"{rel}:{lineno}: includes {m.group(1)}, a file of {tparts[0]}/")
                elif top == "tests" and len(tparts) == 3 and tparts[1] not in ("support", area):
                    problems.append(f"{rel}:{lineno}: includes {m.group(1)} of another test area "
                                    f"(a fixture two areas share goes to tests/support/)")
                continue
            them = owner(target, {})
            if libs is not None and them is not None and them not in libs:
                problems.append(f"{rel}:{lineno}: includes {m.group(1)} ({them}), "
                                f"which its program does not link")
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    global LIBS, ALLOWED, ONLY
    LIBS, ALLOWED, ONLY, problems = read_layers(root)
    links, exes = read_links(root)
    for where, lib in unnamed_libraries(root, LIBS):
        problems.append(f"{where}: library {lib} has no line in layers.txt")

    for lib in LIBS:
        extra = links.get(lib, set()) - ALLOWED[lib]
        for dep in sorted(links.get(lib, set()) - set(LIBS)):
            problems.append(f"CMake: {lib} links {dep}, which layers.txt does not name")
        for dep in sorted(extra):
            problems.append(f"CMake: {lib} links {dep}, against the layers")

    exe_sources = {}
    for exe, (folder, srcs) in exes.items():
        for src in srcs:
            exe_sources[(folder, src)] = exe
        links.setdefault(exe, set())

    units = {}  # (folder, stem) -> the units of the same folder it includes
    for folder in sorted({f for f, _ in LIBS.values()}):
        full = os.path.join(root, folder)
        if not os.path.isdir(full):
            continue
        for name in sorted(os.listdir(full)):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.join(folder, name)
            unit = (folder, os.path.splitext(name)[0])
            units.setdefault(unit, set())
            me = owner(rel, exe_sources)
            mine = {me} | closure(me, links)
            may = {me} | ALLOWED.get(me, mine)
            if me in exes:
                may = mine
            for lineno, line in enumerate(open(os.path.join(full, name),
                                               errors="replace"), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if "/" not in target:
                    target = os.path.join(folder, target)
                if not os.path.exists(os.path.join(root, target)):
                    continue
                if target.split("/")[0] in NOT_LAYERS:
                    problems.append(f"{rel}:{lineno}: includes {m.group(1)}, a file of "
                                    f"{target.split('/')[0]}/")
                    continue
                there, header = os.path.split(target)
                if there == folder and os.path.splitext(header)[0] != unit[1]:
                    units[unit].add((folder, os.path.splitext(header)[0]))
                them = owner(target, {})
                if them is None or them == me:
                    continue
                if them not in mine:
                    problems.append(f"{rel}:{lineno}: includes {m.group(1)} "
                                    f"({them}), which {me} does not link")
                elif them not in may:
                    problems.append(f"{rel}:{lineno}: includes {m.group(1)} "
                                    f"({them}), against the layers")
                elif target not in ONLY.get((me, them), {target}):
                    problems.append(f"{rel}:{lineno}: includes {m.group(1)}; of "
                                    f"{them} only {', '.join(sorted(ONLY[(me, them)]))}")

    problems += program_problems(root, links)

    for circle in circles(units):
        names = [f"{folder}/{stem}" for folder, stem in circle]
        problems.append("files in a circle: " + " -> ".join(names + names[:1]))

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include or link violations")
        return 1
    print("includes keep the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
