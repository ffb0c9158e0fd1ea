#!/usr/bin/env python3
"""Checks that every CMake file the configure step loads from outside the
project (the package configurations *Config.cmake of Qt, GTest, benchmark,
... and CMake's own modules) belongs to a Debian package that
tools/install-deps.sh names, or to one that those depend on. A file that only
a package installed by chance brings would make the configure step fail on a
new machine.

Each README command is checked on its own, since each installs its own list:
the configure step of ./run.sh (window only, tests and benchmarks off)
against `install-deps.sh --window`, and the configure step of ./test.sh
(everything on) against the full list.

usage: tools/check-cmake-packages.py [--entry window|full] [--also-without PKG]...
  --entry E            the configure step to check: window (./run.sh) or full
                       (./test.sh, the default)
  --also-without PKG   afterwards check that the same configure step would be
                       caught without PKG in the list (shows that the check
                       can fail); exit 1 if it would not be

Exit status 0 when every file is covered, 1 otherwise.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# Each entry point: the install-deps.sh options that give its list and the
# options its configure step runs with (as ./run.sh and ./test.sh do).
ENTRIES = {
    "window": (["--window"], ["-DORVEK_BUILD_TESTS=OFF", "-DORVEK_BUILD_BENCHMARKS=OFF",
                              "-DORVEK_BUILD_GUI=ON"]),
    "full": ([], ["-DORVEK_BUILD_TESTS=ON", "-DORVEK_BUILD_BENCHMARKS=ON", "-DORVEK_BUILD_GUI=ON"]),
}


def listed_packages(entry):
    out = subprocess.run([os.path.join(ROOT, "tools", "install-deps.sh"), "--list"] + ENTRIES[entry][0],
                         check=True, capture_output=True, text=True).stdout
    return [p for p in out.split() if p]


def loaded_cmake_files(build_dir, entry):
    """Every file the configure step read commands from, outside the source
    and build trees."""
    trace = os.path.join(build_dir, "trace.json")
    r = subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja"] + ENTRIES[entry][1] +
                       ["--trace-format=json-v1", "--trace-redirect=" + trace],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.stderr.write(r.stdout + r.stderr)
        raise SystemExit("check-cmake-packages: the configure step failed (see above)")
    files = set()
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            path = entry.get("file")
            if not path:
                continue
            path = os.path.normpath(path)
            if path.startswith(ROOT + os.sep) or path.startswith(os.path.realpath(build_dir) + os.sep) \
                    or path.startswith(build_dir + os.sep):
                continue
            files.add(path)
    return files


def owners(paths):
    """Owning packages of each path (dpkg -S, one call for all), trying the
    real path of a link and the /usr form of a /lib or /bin path."""
    candidates = {}
    for path in paths:
        forms = [path, os.path.realpath(path)]
        for form in list(forms):
            for prefix in ("/lib/", "/lib64/", "/bin/", "/sbin/"):
                if form.startswith(prefix):
                    forms.append("/usr" + form)
        candidates[path] = forms
    asked = sorted({form for forms in candidates.values() for form in forms})
    r = subprocess.run(["dpkg-query", "-S"] + asked, capture_output=True, text=True)
    owned_by = {}
    for line in r.stdout.splitlines():
        if line.startswith("diversion by") or ": " not in line:
            continue
        names, owned = line.split(": ", 1)
        owned_by.setdefault(owned, set()).update(n.strip().split(":")[0] for n in names.split(","))
    return {path: set().union(*(owned_by.get(f, set()) for f in forms)) for path, forms in candidates.items()}


def installed_relations():
    """package -> names it depends on (Depends, Pre-Depends; every
    alternative), and virtual name -> providing packages."""
    out = subprocess.run(["dpkg-query", "-W", "-f",
                          "${Package}\t${db:Status-Status}\t${Depends}, ${Pre-Depends}\t${Provides}\n"],
                         check=True, capture_output=True, text=True).stdout
    depends, provides = {}, {}
    def names(field):
        return [re.split(r"[\s(:]", alt.strip(), maxsplit=1)[0]
                for group in field.split(",") for alt in group.split("|") if alt.strip()]
    for line in out.splitlines():
        package, status, deps, provided = (line.split("\t") + ["", "", ""])[:4]
        if status != "installed":
            continue
        depends[package] = names(deps)
        for v in names(provided):
            provides.setdefault(v, set()).add(package)
    return depends, provides


def closure(start, depends, provides):
    seen, todo = set(), list(start)
    while todo:
        name = todo.pop()
        for package in ({name} if name in depends else set()) | provides.get(name, set()):
            if package not in seen:
                seen.add(package)
                todo.extend(depends.get(package, []))
    return seen


def uncovered(file_owners, packages, depends, provides):
    covered = closure(packages, depends, provides)
    return {path: found for path, found in file_owners.items() if not (found & covered)}


def main(argv):
    also_without = []
    entry = "full"
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--also-without" and args:
            also_without.append(args.pop(0))
        elif a == "--entry" and args and args[0] in ENTRIES:
            entry = args.pop(0)
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    packages = listed_packages(entry)
    what = "install-deps.sh --window" if entry == "window" else "install-deps.sh"
    depends, provides = installed_relations()
    missing = [p for p in packages if p not in depends]
    if missing:
        print("check-cmake-packages: not installed: %s (run tools/install-deps.sh)" % " ".join(missing))
        return 1
    with tempfile.TemporaryDirectory(prefix="orvek-cmake-trace-") as build_dir:
        files = loaded_cmake_files(build_dir, entry)
    file_owners = owners(files)
    configs = sorted(p for p in files if re.search(r"(Config|-config)\.cmake$", p))
    status = 0
    bad = uncovered(file_owners, packages, depends, provides)
    for path, found in sorted(bad.items()):
        status = 1
        print("check-cmake-packages (%s): %s comes from %s, which %s does not bring"
              % (entry, path, ", ".join(sorted(found)) or "no Debian package", what))
    print("check-cmake-packages (%s): %d files loaded from outside the project (%d package configurations), "
          "%d not covered by the %d packages of %s"
          % (entry, len(files), len(configs), len(bad), len(packages), what))
    for package in also_without:
        if not uncovered(file_owners, [p for p in packages if p != package], depends, provides):
            print("check-cmake-packages (%s): without %s the check would still pass: it does not see what %s brings"
                  % (entry, package, package))
            status = 1
        else:
            print("check-cmake-packages (%s): without %s in the list the check fails, as it should"
                  % (entry, package))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
