"""Shared by the campaign report tests: a skip (exit 77, which ctest shows as skipped) when
the interpreter lacks the report's modules, and a runner that never passes silently."""

import importlib
import os
import sys
import unittest

# The report's package is imported from the source tree.
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
if SOURCE_DIR not in sys.path:
    sys.path.insert(0, SOURCE_DIR)

SKIPPED = 77
REQUIRED_MODULES = ["pandas", "scipy", "matplotlib"]


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIPPED)


def require_modules():
    """Call before importing the report: skips the whole file when a module is missing."""
    for name in REQUIRED_MODULES:
        try:
            importlib.import_module(name)
        except ImportError:
            skip(f"{sys.executable} lacks the Python module {name} (Debian python3-{name})")


def main():
    """Runs the calling file's tests; a file whose every test was skipped counts as skipped."""
    program = unittest.main(module="__main__", exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0)
