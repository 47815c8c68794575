"""What the benchmarks' results say of themselves: the machine, the packages the texts come from, the
median of a command's times and its peak memory; and the hash that names a generator of their data."""

import hashlib
import os
import platform
import re
import subprocess
import types


def machine():
    info = {}
    try:
        out = subprocess.run(["lscpu"], stdout=subprocess.PIPE, text=True).stdout
        for line in out.splitlines():
            key, _, value = line.partition(":")
            info[key.strip()] = value.strip()
    except OSError:
        pass
    cores = int(info.get("Core(s) per socket", "0") or 0) * int(info.get("Socket(s)", "1") or 1)
    return "%s, %s cores, %s thread(s) per core, L2 %s, L3 %s, Linux %s" % (
        info.get("Model name", platform.processor() or "unknown"), cores or os.cpu_count(),
        info.get("Thread(s) per core", "?"), info.get("L2 cache", "?"), info.get("L3 cache", "?"),
        platform.release())


def package_versions(sources):
    """The Debian packages and versions that the texts come from."""
    try:
        owners = subprocess.run(["dpkg", "-S"] + sources, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True).stdout
        names = sorted({line.split(":")[0] for line in owners.splitlines() if ":" in line})
        versions = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\\n"] + names,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        return ", ".join(versions.split("\n")[:-1]) if versions else "unknown"
    except OSError:
        return "unknown"


def median(times):
    times = sorted(times)
    middle = len(times) // 2
    return times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2


def peak_kib(command):
    """The command's peak RSS in KiB by /usr/bin/time -v, or -1 when it gives none."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    return int(m.group(1)) if m else -1


def text_hash(path):
    """A generator of data named by its text, not its time, so that every checkout of the same code
    shares the data instead of writing it anew."""
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def load_run_bench():
    """tools/bench/run-bench as a module, for the benchmarks that measure its data sets: its functions
    write and read them, and it has no name that Python imports by."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run-bench")
    module = types.ModuleType("run_bench")
    module.__file__ = path
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module
