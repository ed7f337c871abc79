#!/usr/bin/env python3
"""Check that the code's #include lines keep the layers' one-way dependencies.

Two sources of truth are compared with the code:
  - the libraries' target_link_libraries lines (taken from the CMakeLists.txt
    files, followed through PUBLIC and INTERFACE links): a file may include only
    headers of its own library and of the libraries it links;
  - the dependency direction the folder READMEs write down (ALLOWED below): a
    library may link, and its files may include, only the folders listed there.

Usage: scripts/check_includes.py [SOURCE_DIR]. Prints one line per violation
and exits 1 when there is any, 0 when the tree keeps its layers.
"""
import os
import re
import sys

# Each library, the folder it lives in and, where a folder holds more than one
# library, the file stems that belong to it.
LIBS = {
    "kv_platform": ("platform", None),
    "kv_console": ("console", None),
    "kv_serial": ("serial", None),
    "kv_exchange": ("driver", {"exchange"}),
    "kv_driver": ("driver", None),
    "kv_portdiag": ("portdiag", None),
    "kv_sim": ("sim", None),
    "kv_core": ("imputil/core", None),
    "kv_files": ("imputil/files", None),
    "kv_collect": ("imputil/collect", None),
    "kv_model": ("imputil/model", None),
    "kv_volume": ("imputil/volume", None),
    "kv_report": ("imputil/report", None),
    "kv_worksheet": ("imputil/worksheet", None),
    "kv_shell": ("imputil/shell", None),
}

# The direction the READMEs give: what each library may use besides itself.
BASE = {"kv_platform", "kv_console"}
ALLOWED = {
    "kv_platform": set(),
    "kv_console": {"kv_platform"},
    "kv_serial": {"kv_platform"},
    "kv_sim": {"kv_platform"},
    "kv_exchange": {"kv_platform"},
    "kv_driver": BASE | {"kv_serial", "kv_exchange"},
    "kv_portdiag": BASE | {"kv_serial", "kv_driver"},
    "kv_core": BASE,
    "kv_files": BASE | {"kv_core"},
    "kv_collect": BASE | {"kv_core", "kv_files", "kv_exchange"},
    "kv_model": BASE | {"kv_core", "kv_files"},
    "kv_volume": BASE | {"kv_core", "kv_files"},
    "kv_report": BASE | {"kv_core", "kv_files", "kv_model"},
    "kv_worksheet": BASE | {"kv_core", "kv_files", "kv_collect", "kv_model",
                            "kv_volume"},
    "kv_shell": BASE | {"kv_core", "kv_files", "kv_collect", "kv_model",
                        "kv_volume", "kv_worksheet", "kv_report"},
}

# Where a library may use only some headers of another: user -> {header, ...}.
ONLY = {
    ("kv_portdiag", "kv_driver"): {"driver/rs232.h"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LINK = re.compile(r"target_link_libraries\(\s*(\S+)([^)]*)\)", re.S)
ADD_EXE = re.compile(r"add_executable\(\s*(\S+)\s+([^)]*)\)", re.S)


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


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    links, exes = read_links(root)
    problems = []

    for lib in LIBS:
        extra = links.get(lib, set()) - ALLOWED[lib]
        for dep in sorted(extra):
            problems.append(f"CMake: {lib} links {dep}, against the layers")

    exe_sources = {}
    for exe, (folder, srcs) in exes.items():
        for src in srcs:
            exe_sources[(folder, src)] = exe
        links.setdefault(exe, set())

    for folder in sorted({f for f, _ in LIBS.values()}):
        full = os.path.join(root, folder)
        if not os.path.isdir(full):
            continue
        for name in sorted(os.listdir(full)):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.join(folder, name)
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

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include or link violations")
        return 1
    print("includes keep the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
