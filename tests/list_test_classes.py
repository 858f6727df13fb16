"""Lists the test classes of end-to-end test modules, for CMake to register
each class as a test of its own, so that ctest -j runs them side by side.

    list_test_classes.py MODULE.py...

prints one line per class that has test methods (its own or inherited from
a class of the same module): MODULE.CLASS. The modules are read, not
imported, so that listing them runs nothing of theirs. A module that cannot
be read this way (a syntax error, or no test class found) is printed as
MODULE alone: it then runs as one test, and its error shows there.

Python standard library only.
"""

import ast
import os
import sys


def test_classes(source):
    """The names of the module's classes that have test methods, in the
    order of the source."""
    classes = {node.name: node for node in ast.parse(source).body if isinstance(node, ast.ClassDef)}

    def has_tests(node, seen=()):
        if any(isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test")
               for item in node.body):
            return True
        bases = [base.id for base in node.bases if isinstance(base, ast.Name)]
        return any(base in classes and base not in seen and has_tests(classes[base], seen + (node.name,))
                   for base in bases)

    return [name for name, node in classes.items() if has_tests(node)]


def main(paths):
    for path in paths:
        module = os.path.splitext(os.path.basename(path))[0]
        try:
            with open(path, encoding="utf-8") as f:
                names = test_classes(f.read())
        except (SyntaxError, ValueError):
            names = []
        for name in names or [None]:
            print(module if name is None else "%s.%s" % (module, name))


if __name__ == "__main__":
    main(sys.argv[1:])
