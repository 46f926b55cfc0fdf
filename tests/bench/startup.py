#!/usr/bin/env python3
"""Start to main window shown: Tarnwick (tarnwick_start) against a bare Qt Widgets window of the
same kind (bare_window). Each starts RUNS times, taking turns, in a home of its own with a
Quake 2 folder chosen; prints the median cpu time (user + system) and peak memory of each, and
the ratios."""
import os
import statistics
import subprocess
import sys
import tempfile


def run_once(program, env):
    child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{program} ended with status {status}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024  # seconds, MiB


def main():
    bench_dir = sys.argv[1]
    runs = int(os.environ.get("RUNS", "31"))
    with tempfile.TemporaryDirectory() as home:
        quake2 = os.path.join(home, "quake2")
        os.makedirs(os.path.join(quake2, "baseq2"))
        open(os.path.join(quake2, "quake2"), "w").close()
        os.chmod(os.path.join(quake2, "quake2"), 0o755)
        config = os.path.join(home, "config")
        os.makedirs(os.path.join(config, "tarnwick"))
        with open(os.path.join(config, "tarnwick", "registry.reg"), "w", newline="") as registry:
            registry.write('REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n'
                           f'"Directory"="{quake2}"\r\n')
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        programs = {name: os.path.join(bench_dir, name) for name in ("bare_window", "tarnwick_start")}
        samples = {name: [] for name in programs}
        for _ in range(runs):
            for name, program in programs.items():
                samples[name].append(run_once(program, env))
    median = {name: (statistics.median(s[0] for s in runs_),
                     statistics.median(s[1] for s in runs_)) for name, runs_ in samples.items()}
    (bare_cpu, bare_memory), (own_cpu, own_memory) = median["bare_window"], median["tarnwick_start"]
    print(f"start-up, median of {runs}: bare window {bare_cpu:.4f} s cpu, {bare_memory:.1f} MiB; "
          f"Tarnwick {own_cpu:.4f} s cpu, {own_memory:.1f} MiB")
    print(f"Tarnwick / bare window: {own_cpu / bare_cpu:.2f}x the cpu, "
          f"{own_memory / bare_memory:.2f}x the peak memory")


if __name__ == "__main__":
    main()
