#!/usr/bin/env python3
"""Fails when an #include crosses the floors of the source tree the wrong way.

Each floor names the floors whose headers it may include and which Qt modules it may use. A file
belongs to the floor of the longest folder that holds it. Tests, benchmarks and tools are not
checked: they may look inside.

  floors.py ROOT [QTINCLUDE]      check the tree; QTINCLUDE is the folder holding QtCore, QtGui, ...
  floors.py --self-test           check that every kind of crossing is caught
"""
import functools
import os
import re
import sys
import tempfile

LIBRARIES = ["rtl", "regression", "curvefit", "kriging"]
CORE = "app/core"
WINDOW = "app"  # the window code: all of app/ outside the core

# floor -> (floors it may include, Qt modules it may use)
FLOORS = {
    "rtl": (["rtl"], []),
    "regression": (["rtl", "regression"], []),
    "curvefit": (["rtl", "curvefit"], []),
    "kriging": (["rtl", "kriging"], []),
    CORE: (LIBRARIES + [CORE], ["QtCore", "QtGui"]),
    WINDOW: (LIBRARIES + [CORE, WINDOW], None),  # None: any module
}
# Folders a quoted include is looked up in after the including file's own folder.
INCLUDE_ROOTS = [".", "app"]
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def floor_of(rel):
    best = None
    for f in FLOORS:
        if (rel == f or rel.startswith(f + "/")) and (best is None or len(f) > len(best)):
            best = f
    return best


@functools.lru_cache(maxsize=None)
def qt_module(header, qtinclude):
    """The Qt module of an angle-bracket include, or None when it is not a Qt header."""
    first = header.split("/")[0]
    if re.fullmatch(r"Qt[A-Z]\w*", first):
        return first
    if not re.fullmatch(r"Q[A-Z]\w*", header):
        return None
    if qtinclude:
        for module in sorted(os.listdir(qtinclude)):
            if os.path.isfile(os.path.join(qtinclude, module, header)):
                return module
    return "Qt"  # a Qt class whose module is not known here


def crossings(root, qtinclude=None):
    found = []
    for floor in FLOORS:
        top = os.path.join(root, floor)
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if not SOURCE.search(name) or floor_of(rel) != floor:
                    continue
                allowed, modules = FLOORS[floor]
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, header = m.groups()
                        where = f"{rel}:{number}: {kind}{header}{'>' if kind == '<' else kind}"
                        if kind == "<":
                            module = qt_module(header, qtinclude)
                            if module and modules is not None and module not in modules and \
                                    not (module == "Qt" and modules):
                                found.append(f"{where} uses {module} on floor {floor}")
                            continue
                        target = None
                        for base in [os.path.dirname(rel)] + INCLUDE_ROOTS:
                            candidate = os.path.normpath(os.path.join(base, header)).replace(os.sep, "/")
                            if os.path.isfile(os.path.join(root, candidate)):
                                target = candidate
                                break
                        target_floor = floor_of(target) if target else None
                        if target_floor and target_floor not in allowed:
                            found.append(f"{where} reaches floor {target_floor} from floor {floor}")
    return found


def self_test():
    cases = {  # file -> its text; each one crossing
        "rtl/a.h": '#include "regression/r.h"\n',
        "regression/b.cpp": '#include "curvefit/c.h"\n',
        "curvefit/c.h": '#include "kriging/k.h"\n',
        "kriging/k.h": "#include <QString>\n",
        "kriging/l.cpp": '#include "app/core/w.h"\n',
        "regression/r.h": "#include <QtCore/QString>\n",
        f"{CORE}/w.h": "#include <QWidget>\n",
        f"{CORE}/x.cpp": '#include "win.h"\n',
        f"{CORE}/y.cpp": "#include <QtWidgets/QLabel>\n",
    }
    fine = {
        "rtl/ok.cpp": '#include "rtl/a.h"\n#include <vector>\n',
        "kriging/ok.cpp": '#include "k.h"\n#include "rtl/a.h"\n',
        f"{CORE}/ok.cpp": '#include "core/w.h"\n#include "kriging/k.h"\n#include <QImage>\n',
        f"{WINDOW}/win.h": '#include "core/w.h"\n#include <QWidget>\n',
    }
    with tempfile.TemporaryDirectory() as root:
        qt = os.path.join(root, "qt")
        for module, header in [("QtWidgets", "QWidget"), ("QtCore", "QString"), ("QtGui", "QImage")]:
            os.makedirs(os.path.join(qt, module))
            open(os.path.join(qt, module, header), "w").close()
        for rel, text in {**cases, **fine}.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        found = crossings(root, qt)
    missed = [rel for rel in cases if not any(c.startswith(rel + ":") for c in found)]
    wrong = [c for c in found if c.split(":")[0] not in cases]
    for m in missed:
        print(f"not caught: {m}: {cases[m].strip()}")
    for w in wrong:
        print(f"caught in error: {w}")
    return 1 if missed or wrong or len(found) != len(cases) else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    found = crossings(argv[1], argv[2] if len(argv) == 3 else None)
    for c in found:
        print(c)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
