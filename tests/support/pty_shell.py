#!/usr/bin/env python3
"""A shell at the far end of a serial line, for the terminal's end-to-end run.

Makes a pseudo-terminal pair that stands for the line (its slave is the tty a
program opens as its port), starts an interactive shell on a second
pseudo-terminal as a login over the line would have it, and copies bytes
between the two until the shell ends or SIGTERM comes. The line's tty path is
written to PATH_FILE once the shell runs.

usage: pty_shell.py PATH_FILE
"""
import os
import pty
import select
import signal
import sys
import tty


def main():
    path_file = sys.argv[1]
    line_master, line_slave = os.openpty()
    tty.setraw(line_slave)
    pid, shell_master = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "ansi"
        os.environ["PS1"] = "kvsh$ "
        os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(path_file + ".tmp", "w") as f:
        f.write(os.ttyname(line_slave) + "\n")
    os.rename(path_file + ".tmp", path_file)
    try:
        while True:
            ready, _, _ = select.select([line_master, shell_master], [], [])
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    data = b""
                if fd == shell_master and not data:
                    return
                if data:
                    os.write(shell_master if fd == line_master else line_master, data)
    finally:
        try:
            os.kill(pid, signal.SIGHUP)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    main()
