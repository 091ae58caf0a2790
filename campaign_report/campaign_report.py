"""optrun campaign report DIR [--out D] [--force]: the entry point optrun starts."""

import os
import sys

# The folder is imported as a package, so its modules (statistics, ...) must never be found
# as top-level modules: they would hide the standard library's from pandas and SciPy.
HERE = os.path.dirname(os.path.abspath(__file__))
if sys.path and os.path.abspath(sys.path[0] or ".") == HERE:
    sys.path[0] = os.path.dirname(HERE)

import argparse  # noqa: E402
import importlib  # noqa: E402

REQUIRED_MODULES = ["pandas", "scipy", "matplotlib"]


def missing_module():
    """The first required module this interpreter cannot import, or None."""
    for name in REQUIRED_MODULES:
        try:
            importlib.import_module(name)
        except ImportError:
            return name
    return None


def arguments(argv):
    parser = argparse.ArgumentParser(prog="optrun campaign report")
    parser.add_argument("dir")
    parser.add_argument("--out", help="report folder (default DIR/report)")
    parser.add_argument("--force", action="store_true", help="replace an existing report")
    return parser.parse_args(argv)


def main(argv):
    args = arguments(argv)
    missing = missing_module()
    if missing:
        print(f"optrun campaign report: {sys.executable} lacks the Python module {missing} "
              f"(Debian package python3-{missing}); install it or set OPTRUN_PYTHON to an "
              f"interpreter that has {', '.join(REQUIRED_MODULES)}", file=sys.stderr)
        return 2
    package = os.path.basename(HERE)
    build_report = importlib.import_module(package + ".build_report")
    error_type = importlib.import_module(package + ".campaign_data").CampaignError
    out_dir = args.out or os.path.join(args.dir, "report")
    try:
        html_path = build_report.build(args.dir, out_dir, args.force)
    except error_type as error:
        print(f"optrun campaign report: {error}", file=sys.stderr)
        return 2
    print(f"report: {html_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
