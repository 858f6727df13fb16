"""Runs one end-to-end test class for CTest, as python -m unittest -v does,
and tells CTest how it went by the exit code: 0 when every test passed, 1
when one failed, and SKIPPED when a test was skipped (a case that needs the
superuser, run by another user; a sanitizer build), so that CTest shows the
class as skipped rather than as passed. A failure counts before a skip.

Python standard library only.
"""

import sys
import unittest

SKIPPED = 77


def main(argv):
    if len(argv) != 2:
        print("usage: run_class.py MODULE.CLASS", file=sys.stderr)
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromName(argv[1])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful() or result.testsRun == 0:
        return 1
    if result.skipped:
        for test, why in result.skipped:
            print("skipped: %s: %s" % (test.id(), why))
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
