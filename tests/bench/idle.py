#!/usr/bin/env python3
"""Tarnwick left idle with the watch on: its wake-ups (context switches over all its threads)
and cpu time over SPAN seconds (300 unless told), with one favourite watched that never
answers and its main window shown offscreen. Every thread's count is followed each second,
so threads that end on the way still count."""
import os
import subprocess
import sys
import tempfile
import time


def thread_switches(pid):
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                counts[tid] = sum(int(line.split()[1]) for line in status
                                  if "ctxt_switches:" in line)
        except OSError:
            pass  # ended meanwhile
    return counts


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    program = sys.argv[1]
    span = int(os.environ.get("SPAN", "300"))
    with tempfile.TemporaryDirectory() as home:
        quake2 = os.path.join(home, "quake2")
        os.makedirs(os.path.join(quake2, "baseq2"))
        config = os.path.join(home, "config", "tarnwick")
        os.makedirs(config)
        with open(os.path.join(config, "registry.reg"), "w", newline="") as registry:
            registry.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
                           f'"Directory"="{quake2}"\r\n\r\n'
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Servers]\r\n"
                           '"WatchFavourites"="1"\r\n\r\n'
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Servers\\Favourites]\r\n"
                           '"1"="127.0.0.1:9"\r\n')
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="offscreen")
        child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            time.sleep(10)  # started, and the watch's first round over
            seen = thread_switches(child.pid)
            first = dict(seen)
            cpu = cpu_seconds(child.pid)
            for _ in range(span):
                time.sleep(1)
                for tid, count in thread_switches(child.pid).items():
                    seen[tid] = max(seen.get(tid, 0), count)
            cpu = cpu_seconds(child.pid) - cpu
        finally:
            child.terminate()
            child.wait()
    wakeups = sum(count - first.get(tid, 0) for tid, count in seen.items())
    print(f"idle with the watch on, {span} s: {wakeups} wake-ups ({wakeups / span:.2f} a second), "
          f"{cpu * 1000:.0f} ms of cpu")


if __name__ == "__main__":
    main()
