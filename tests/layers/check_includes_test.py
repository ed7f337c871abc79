#!/usr/bin/env python3
"""scripts/check_includes.py on small trees: one that keeps its layers, and
one fault of each kind it must name."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "scripts", "check_includes.py")

LAYERS = """\
kv_platform  platform      :
kv_core      app/core      : kv_platform
kv_files     app/files     : kv_platform kv_core
kv_shell     app/shell     : kv_platform kv_core kv_files
"""

TREE = {
    "layers.txt": LAYERS,
    "platform/CMakeLists.txt": "add_library(kv_platform STATIC io.cpp)\n",
    "platform/io.h": "#pragma once\n",
    "platform/io.cpp": '#include "platform/io.h"\n',
    "app/core/CMakeLists.txt": "add_library(kv_core STATIC run.cpp)\n"
                               "target_link_libraries(kv_core PUBLIC kv_platform)\n",
    "app/core/run.h": "#pragma once\n",
    "app/core/run.cpp": '#include "app/core/run.h"\n#include "platform/io.h"\n',
    "app/files/CMakeLists.txt": "add_library(kv_files STATIC list.cpp view.cpp)\n"
                                "target_link_libraries(kv_files PUBLIC kv_core)\n",
    "app/files/list.h": "#pragma once\n",
    "app/files/list.cpp": '#include "app/files/list.h"\n#include "app/core/run.h"\n',
    "app/files/view.h": "#pragma once\n",
    "app/files/view.cpp": '#include "app/files/view.h"\n#include "app/files/list.h"\n',
    "app/shell/CMakeLists.txt": "add_library(kv_shell STATIC menu.cpp)\n"
                                "target_link_libraries(kv_shell PUBLIC kv_files)\n",
    "app/shell/menu.cpp": '#include "app/files/view.h"\n',
    # The programs outside the layers: a test area, a benchmark, a fuzz target.
    "tests/CMakeLists.txt": "kv_test(files kv_files)\nkv_test(shell kv_shell)\n",
    "tests/support/tempdir.h": "#pragma once\n",
    "tests/files/files_fixture.h": '#include "tests/support/tempdir.h"\n',
    "tests/files/list_test.cpp": '#include "tests/files/files_fixture.h"\n#include "app/files/list.h"\n',
    "tests/shell/menu_test.cpp": '#include "app/files/view.h"\n',
    "bench/CMakeLists.txt": "kv_bench(bench_list kv_files)\n",
    "bench/bench_dir.h": "#pragma once\n",
    "bench/bench_list.cpp": '#include "bench/bench_dir.h"\n#include "app/files/list.h"\n',
    "fuzz/CMakeLists.txt": "kv_fuzz_target(run_line kv_core)\n",
    "fuzz/run_line.cpp": '#include "app/core/run.h"\n',
}


def check(changes):
    """The script's exit status and output on TREE with changes applied."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **changes}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return run.returncode, run.stdout


class CheckIncludes(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        self.assertEqual(check({}), (0, "includes keep the layers\n"))

    def test_each_fault_is_named(self):
        cases = [
            ("a library using one above it",
             {"layers.txt": LAYERS.replace("app/core      : kv_platform",
                                           "app/core      : kv_platform kv_files")},
             "layers.txt:2: kv_core uses kv_files, which is not on a line above it"),
            ("an include against the layers",
             {"app/core/run.cpp": '#include "app/core/run.h"\n#include "app/files/list.h"\n'},
             "app/core/run.cpp:2: includes app/files/list.h (kv_files), which kv_core does not link"),
            ("a link against the layers",
             {"app/core/CMakeLists.txt": "add_library(kv_core STATIC run.cpp)\n"
                                         "target_link_libraries(kv_core PUBLIC kv_files)\n"},
             "CMake: kv_core links kv_files, against the layers"),
            ("two files of a folder in a circle",
             {"app/files/list.cpp": '#include "app/files/list.h"\n#include "app/files/view.h"\n'},
             "files in a circle: app/files/list -> app/files/view -> app/files/list"),
            ("a library without a line",
             {"app/extra/CMakeLists.txt": "add_library(kv_extra STATIC x.cpp)\n"},
             "app/extra/CMakeLists.txt: library kv_extra has no line in layers.txt"),
            ("a library including a test file",
             {"app/files/view.cpp": '#include "app/files/view.h"\n#include "tests/support/tempdir.h"\n'},
             "app/files/view.cpp:2: includes tests/support/tempdir.h, a file of tests/"),
            ("a benchmark including a test file",
             {"bench/bench_list.cpp": '#include "tests/support/tempdir.h"\n'},
             "bench/bench_list.cpp:1: includes tests/support/tempdir.h, a file of tests/"),
            ("a test including another area's fixture",
             {"tests/shell/menu_test.cpp": '#include "tests/files/files_fixture.h"\n'},
             "tests/shell/menu_test.cpp:1: includes tests/files/files_fixture.h of another test "
             "area (a fixture two areas share goes to tests/support/)"),
            ("a test including what its program does not link",
             {"tests/files/list_test.cpp": '#include "app/shell/menu.cpp"\n'},
             "tests/files/list_test.cpp:1: includes app/shell/menu.cpp (kv_shell), which its "
             "program does not link"),
            ("a fuzz target including what it does not link",
             {"fuzz/run_line.cpp": '#include "app/files/list.h"\n'},
             "fuzz/run_line.cpp:1: includes app/files/list.h (kv_files), which its program does not link"),
            ("a benchmark without its line",
             {"bench/bench_view.cpp": '#include "app/files/view.h"\n'},
             "bench/bench_view.cpp: no kv_bench line in bench/CMakeLists.txt"),
        ]
        for what, changes, message in cases:
            with self.subTest(what):
                status, out = check(changes)
                self.assertEqual(status, 1, out)
                self.assertIn(message + "\n", out)


if __name__ == "__main__":
    unittest.main()
