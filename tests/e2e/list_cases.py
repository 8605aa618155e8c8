# SPDX-License-Identifier: GPL-3.0-or-later
"""The test cases of end-to-end test modules, one `module.Class.test_name` a line, read from their
source without importing them (at configure time the layout file the modules load does not exist
yet). A class counts when it derives, within its module, from unittest.TestCase; its cases are its
own test methods and those of the module's classes it derives from.

  list_cases.py test_window.py ...                  prints the cases
  list_cases.py --check cases.txt test_window.py ...  compares a printed list with the cases
                                                      unittest itself loads from the modules,
                                                      which must be every test_*.py beside them
"""

import ast
import os
import sys
import unittest


def cases(path):
    module = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    classes = {c.name: c for c in tree.body if isinstance(c, ast.ClassDef)}

    def base_names(c):
        return [ast.unparse(b) for b in c.bases]

    def is_case(c, seen=()):
        for b in base_names(c):
            if b in ("unittest.TestCase", "TestCase"):
                return True
            if b in classes and b not in seen and is_case(classes[b], (*seen, c.name)):
                return True
        return False

    def methods(c):
        own = [f.name for f in c.body
               if isinstance(f, ast.FunctionDef) and f.name.startswith("test")]
        inherited = [m for b in base_names(c) if b in classes for m in methods(classes[b])]
        return sorted(set(own + inherited))

    return [f"{module}.{c.name}.{m}" for c in classes.values() if is_case(c) for m in methods(c)]


def loaded(path):
    """The cases unittest finds when it imports the module."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    suite = unittest.defaultTestLoader.loadTestsFromName(
        os.path.splitext(os.path.basename(path))[0])

    def flat(s):
        for t in s:
            yield from (flat(t) if isinstance(t, unittest.TestSuite) else [t.id()])
    return sorted(flat(suite))


def main(args):
    if args[:1] == ["--check"]:
        with open(args[1], encoding="utf-8") as f:
            registered = sorted(line.strip() for line in f if line.strip())
        modules = {os.path.basename(path) for path in args[2:]}
        folder = os.path.dirname(os.path.abspath(args[2]))
        unregistered = sorted(n for n in os.listdir(folder)
                              if n.startswith("test_") and n.endswith(".py") and n not in modules)
        if unregistered:
            print("modules CTest does not run:", unregistered)
            return 1
        found = sorted(case for path in args[2:] for case in loaded(path))
        if registered != found:
            print("CTest has cases that unittest does not load:",
                  sorted(set(registered) - set(found)))
            print("unittest loads cases that CTest does not run (configure again?):",
                  sorted(set(found) - set(registered)))
            return 1
        print(f"{len(found)} cases, each a CTest entry")
        return 0
    for path in args:
        print("\n".join(cases(path)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
