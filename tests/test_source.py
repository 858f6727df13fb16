"""--source: the archive of the complete source that every copy carries.

Taken from a copy of the program, unpacked in a temporary directory and
built there with the README's plain cmake commands (without the tests, and
with GoogleTest out of reach), it gives a program that shows the same
document and carries the same archive, byte for byte, although the build
directory now lies inside the unpacked tree. The archive holds the source
files alone, each under lisero-VERSION/, sorted, owned by root, with one
time stamp. The release test compares a release program's bytes too.
"""

import os
import shutil
import subprocess
import tarfile
import unittest

import harness
from harness import REPO, Sandbox, read


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("project(lisero VERSION "):
                return line.split()[2]
    raise AssertionError("no version in CMakeLists.txt")


def run_copy(program, *args, **kw):
    return subprocess.run(harness.program_command(program, *args), capture_output=True,
                          timeout=harness.scaled(60), env=dict(os.environ, LANG="C.UTF-8"), **kw)


class SourceArchive(unittest.TestCase):
    def test_the_archive_builds_the_same_program(self):
        top = "lisero-%s/" % project_version()
        with Sandbox() as box:
            guide = box.path("guide")
            shutil.copy(harness.BINARY, guide)
            archive = run_copy(guide, "--source")
            self.assertEqual((archive.returncode, archive.stderr), (0, b""))
            path = box.path("lisero-source.tar.xz")
            with open(path, "wb") as f:
                f.write(archive.stdout)

            with tarfile.open(path, "r:xz") as tar:
                members = tar.getmembers()
                names = [m.name for m in members]
                self.assertEqual(names, sorted(names))
                for m in members:
                    with self.subTest(name=m.name):
                        self.assertTrue(m.name.startswith(top) and m.isfile())
                        self.assertEqual((m.uid, m.gid, m.mtime), (0, 0, 946684800))
                        self.assertIn(m.mode, (0o644, 0o755))
                inside = {name[len(top):] for name in names}
                for wanted in ("CMakeLists.txt", "NOTICE", "LICENSE", ".clang-format", "README.md",
                               "app/run.cpp", "tests/test_source.py", "scripts/run.sh"):
                    self.assertIn(wanted, inside)
                for name in inside:
                    parts = name.split("/")
                    self.assertFalse(parts[0].startswith("build") or parts[0] in (".git", "dist")
                                     or "__pycache__" in parts, name)
                tar.extractall(box.path("unpacked"))

            tree = box.path(os.path.join("unpacked", top))
            env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="4")
            for argv in (["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DBUILD_TESTING=OFF",
                          "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                         ["cmake", "--build", "build"]):
                done = subprocess.run(argv, cwd=tree, capture_output=True, env=env,
                                      timeout=harness.scaled(600))
                self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())

            rebuilt = os.path.join(tree, "build", "lisero")
            self.assertEqual(run_copy(rebuilt, "--print").stdout, run_copy(guide, "--print").stdout)
            again = run_copy(rebuilt, "--source")
            self.assertEqual(again.returncode, 0)
            self.assertTrue(again.stdout == archive.stdout, "the rebuilt program's archive differs")
            self.assertEqual(read(os.path.join(tree, "NOTICE")), read(os.path.join(REPO, "NOTICE")))

    def test_the_archive_is_refused_to_a_terminal(self):
        with Sandbox() as box, harness.Session(harness.BINARY, box.path(), args=["--source"]) as s:
            self.assertEqual(s.wait_exit(), 2)
            text = "\n".join(s.screen())
            self.assertIn("--source writes a tar.xz archive: send it to a file", text)


if __name__ == "__main__":
    unittest.main()
