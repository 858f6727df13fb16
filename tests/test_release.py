"""The release files: scripts/release.sh in two fresh clones of the committed
tree, in different directories, gives the same bytes in dist/: the three
programs (stripped static PIEs for x86-64 and aarch64 Linux without the
compilers' .comment, each naming the exact library versions it linked, and
a stripped static .exe for x86-64 Windows that needs only Windows' own DLLs;
each showing the built-in document, and a document moving whole from one
to the next by --load), a Debian package of each Linux program with exactly
the program, the manual page, the documents and lintian's overrides, all
owned by root with the commit's time, that lintian accepts without an error
or a warning, and SHA256SUMS that verifies them. The source that the x86-64
program gives (--source) builds the same program, byte for byte. A tree
with a change that is not committed is refused, and so is a release
without a maintainer (DEBFULLNAME, DEBEMAIL).

The aarch64 program runs under qemu-user (qemu-aarch64-static), the Windows
one under wine, in a prefix of the test's own. Needs git, dpkg-deb and what
scripts/setup.sh --release installs (lintian too).
"""

import gzip
import os
import tarfile
import re
import shutil
import struct
import subprocess
import time
import unittest

import harness
from harness import REPO, Sandbox, read
from program import DOC, Record, built_with, notice_as_built


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(lisero VERSION ([0-9.]+) ", f.read(), re.MULTILINE).group(1)


VERSION = project_version()
PROGRAMS = {"x86_64": "lisero-%s-x86_64-linux" % VERSION, "aarch64": "lisero-%s-aarch64-linux" % VERSION}
WINDOWS = "lisero-%s-x86_64-windows.exe" % VERSION
DEBS = {"amd64": "lisero_%s_amd64.deb" % VERSION, "arm64": "lisero_%s_arm64.deb" % VERSION}
DEB_PROGRAM = {"amd64": "x86_64", "arm64": "aarch64"}
COMPILER = {"x86_64": "g++", "aarch64": "aarch64-linux-gnu-g++"}
# The packages' maintainer, as Debian's tools take it from the environment.
MAINTAINER_ENV = {"DEBFULLNAME": "Ann Packager", "DEBEMAIL": "ann@example.org"}
MAINTAINER = "Ann Packager <ann@example.org>"
MACHINE = {"x86_64": 62, "aarch64": 183}
# What each package holds: the path, its mode and whether it is a folder.
DEB_FILES = [
    ("./usr/", "drwxr-xr-x"),
    ("./usr/bin/", "drwxr-xr-x"),
    ("./usr/bin/lisero", "-rwxr-xr-x"),
    ("./usr/share/", "drwxr-xr-x"),
    ("./usr/share/doc/", "drwxr-xr-x"),
    ("./usr/share/doc/lisero/", "drwxr-xr-x"),
    ("./usr/share/doc/lisero/CHANGELOG.md.gz", "-rw-r--r--"),
    ("./usr/share/doc/lisero/README.md", "-rw-r--r--"),
    ("./usr/share/doc/lisero/changelog.gz", "-rw-r--r--"),
    ("./usr/share/doc/lisero/copyright", "-rw-r--r--"),
    ("./usr/share/lintian/", "drwxr-xr-x"),
    ("./usr/share/lintian/overrides/", "drwxr-xr-x"),
    ("./usr/share/lintian/overrides/lisero", "-rw-r--r--"),
    ("./usr/share/man/", "drwxr-xr-x"),
    ("./usr/share/man/man1/", "drwxr-xr-x"),
    ("./usr/share/man/man1/lisero.1.gz", "-rw-r--r--"),
]
QEMU = ["qemu-aarch64-static"]
WINE = ["wine"]


def pe_facts(data):
    """(machine, time stamp, symbol count, imported DLLs) of a PE file."""
    assert data[:2] == b"MZ", "no PE file"
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    machine, sections, stamp, _symtab, symbols, optional = struct.unpack_from("<HHIIIH", data, pe + 4)
    table = pe + 24 + optional
    heads = [struct.unpack_from("<8sIIII", data, table + 40 * i) for i in range(sections)]

    def at(rva):
        for _name, size, address, raw_size, raw in heads:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise AssertionError("address %x in no section" % rva)

    imports = struct.unpack_from("<I", data, pe + 24 + 120)[0]  # PE32+: data directory 1
    dlls = []
    entry = at(imports)
    while struct.unpack_from("<I", data, entry + 12)[0]:
        name = at(struct.unpack_from("<I", data, entry + 12)[0])
        dlls.append(data[name:data.index(b"\0", name)].decode())
        entry += 20
    return machine, stamp, symbols, sorted(dlls)


def run(argv, cwd=None, timeout=60, **kw):
    return subprocess.run(argv, cwd=cwd, capture_output=True, timeout=harness.scaled(timeout), **kw)


def elf_facts(data):
    """(machine, has a program interpreter, has a symbol table, has a
    .comment section) of a 64-bit little-endian ELF file."""
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, "no 64-bit LSB ELF file"
    machine = struct.unpack_from("<H", data, 18)[0]
    phoff, shoff = struct.unpack_from("<QQ", data, 32)
    phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from("<HHHHH", data, 54)
    interp = any(struct.unpack_from("<I", data, phoff + i * phentsize)[0] == 3 for i in range(phnum))
    # SHT_SYMTAB is section type 2.
    symtab = any(struct.unpack_from("<I", data, shoff + i * shentsize + 4)[0] == 2 for i in range(shnum))
    names_at = struct.unpack_from("<Q", data, shoff + shstrndx * shentsize + 24)[0]
    names = [data[names_at + struct.unpack_from("<I", data, shoff + i * shentsize)[0]:].split(b"\0", 1)[0]
             for i in range(shnum)]
    return machine, interp, symtab, b".comment" in names


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.box = Sandbox().__enter__()
        cls.head = run(["git", "-C", REPO, "rev-parse", "HEAD"]).stdout.decode().strip()
        cls.epoch = int(run(["git", "-C", REPO, "log", "-1", "--format=%ct"]).stdout.decode())
        cls.clones = []
        for name in ("one", os.path.join("elsewhere", "two")):
            clone = cls.box.path(name)
            os.makedirs(os.path.dirname(clone), exist_ok=True)
            subprocess.run(["git", "clone", "-q", REPO, clone], check=True, timeout=120)
            subprocess.run(["git", "-C", clone, "checkout", "-q", cls.head], check=True, timeout=60)
            done = run(["scripts/release.sh"], cwd=clone, timeout=1200, env=dict(os.environ, **MAINTAINER_ENV))
            if done.returncode != 0:
                raise AssertionError("release.sh failed:\n" + done.stderr.decode("utf-8", "replace"))
            cls.clones.append(clone)
        cls.dist = os.path.join(cls.clones[0], "dist")
        # Wine in a prefix of the test's own, never ~/.wine.
        cls.wine_env = dict(os.environ, WINEPREFIX=cls.box.path("wineprefix"), WINEDEBUG="-all",
                            WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.wine_env, capture_output=True)
        cls.box.__exit__(None, None, None)

    def start(self, machine, program, *args):
        """Runs a copy of the released program for machine ("x86_64",
        "aarch64" or "windows"), through qemu or wine where it needs one."""
        if machine == "windows":
            return run([*WINE, program, *args], env=self.wine_env, timeout=120)
        return run(([*QEMU] if machine == "aarch64" else []) + [program, *args],
                   env=dict(os.environ, LANG="C.UTF-8"))

    def test_the_files_and_their_checksums(self):
        names = sorted([*PROGRAMS.values(), WINDOWS, *DEBS.values(), "SHA256SUMS"])
        self.assertEqual(sorted(os.listdir(self.dist)), names)
        sums = read(os.path.join(self.dist, "SHA256SUMS")).decode()
        self.assertEqual(sorted(line.split("  ")[1] for line in sums.splitlines()),
                         sorted([*PROGRAMS.values(), WINDOWS, *DEBS.values()]))
        done = run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=self.dist)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_two_runs_in_other_directories_give_the_same_bytes(self):
        other = os.path.join(self.clones[1], "dist")
        self.assertEqual(sorted(os.listdir(other)), sorted(os.listdir(self.dist)))
        for name in os.listdir(self.dist):
            with self.subTest(name=name):
                self.assertEqual(read(os.path.join(other, name)), read(os.path.join(self.dist, name)))

    def test_the_programs_are_stripped_static_and_show_the_document(self):
        want = "".join(line + "\n" for line in DOC).encode("utf-8")
        for arch, name in PROGRAMS.items():
            with self.subTest(arch=arch):
                path = os.path.join(self.dist, name)
                self.assertTrue(os.access(path, os.X_OK))
                self.assertEqual(elf_facts(read(path)), (MACHINE[arch], False, False, False),
                                 "(machine, dynamic, symbols, .comment)")
                # On a copy: the record is the program's own document.
                copy = self.box.path("guide-" + arch)
                shutil.copyfile(path, copy)
                os.chmod(copy, 0o755)
                argv = ([*QEMU] if arch == "aarch64" else []) + [copy, "--print"]
                done = run(argv, env=dict(os.environ, LANG="C.UTF-8"))
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, want, b""))
                # The libraries it carries, by the exact versions of this
                # machine's packages.
                licence = run(argv[:-1] + ["--license"]).stdout.decode()
                self.assertTrue(licence.endswith(notice_as_built(COMPILER[arch])), licence[:3000])

    def test_the_windows_program_needs_only_windows_and_shows_the_document(self):
        data = read(os.path.join(self.dist, WINDOWS))
        # x86-64 (8664h), no symbols, only Windows' own DLLs, and no time of
        # the build in its header: none, or the commit's (SOURCE_DATE_EPOCH).
        machine, stamp, symbols, dlls = pe_facts(data)
        self.assertEqual((machine, symbols, dlls), (0x8664, 0, ["KERNEL32.dll", "msvcrt.dll"]))
        self.assertIn(stamp, (0, self.epoch))
        copy = self.box.path("guide.exe")
        shutil.copyfile(os.path.join(self.dist, WINDOWS), copy)
        done = self.start("windows", copy, "--print")
        want = "".join(line + "\n" for line in DOC).encode("utf-8")
        self.assertEqual((done.returncode, done.stdout), (0, want))

    def test_a_document_moves_between_the_two_machines(self):
        # Loaded into the x86-64 copy from a text, taken whole from it into
        # the aarch64 copy by --load, from that into the Windows one, and
        # from that into a fresh x86-64 one.
        text = self.box.path("notes.md")
        with open(text, "w", encoding="utf-8") as f:
            f.write("Notes \u2554\u2550\u2557\n" + "".join("line %d \u263a\n" % i for i in range(1, 31)))
        copies = []
        released = dict(PROGRAMS, windows=WINDOWS)
        for n, machine in enumerate(("x86_64", "aarch64", "windows", "x86_64")):
            copy = self.box.path("move-%d%s" % (n, ".exe" if machine == "windows" else ""))
            shutil.copyfile(os.path.join(self.dist, released[machine]), copy)
            os.chmod(copy, 0o755)
            source = copies[-1] if copies else text
            done = self.start(machine, copy, "--load", source)
            self.assertEqual(done.returncode, 0, done.stderr)
            copies.append(copy)
        first = Record(read(copies[0]))
        self.assertEqual(first.maxent, 30)
        for copy in copies[1:]:
            moved = Record(read(copy))
            self.assertEqual(moved.maxent, first.maxent, copy)
            self.assertEqual([moved.value(i) for i in range(277)], [first.value(i) for i in range(277)], copy)

    def test_each_package_holds_the_program_its_manual_and_documents(self):
        for arch, name in DEBS.items():
            with self.subTest(arch=arch):
                deb = os.path.join(self.dist, name)
                fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends",
                              "Maintainer", "Built-Using"])
                self.assertEqual(fields.stdout.decode(),
                                 "Package: lisero\nVersion: %s\nArchitecture: %s\nMaintainer: %s\n"
                                 "Built-Using: %s\n" % (VERSION, arch, MAINTAINER,
                                                        built_with(COMPILER[DEB_PROGRAM[arch]])[1]))
                listing = run(["dpkg-deb", "-c", deb]).stdout.decode().splitlines()
                entries = []
                for line in listing:
                    mode, owner, _size, day, clock, path = line.split(None, 5)
                    entries.append((path, mode))
                    self.assertEqual(owner, "root/root", path)
                    self.assertEqual("%s %s" % (day, clock), self.commit_time(), path)
                self.assertEqual(entries, DEB_FILES)

                unpacked = self.box.path("unpacked-" + arch)
                subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True, timeout=60)
                files = lambda rel: read(os.path.join(unpacked, rel))
                self.assertEqual(files("usr/bin/lisero"),
                                 read(os.path.join(self.dist, PROGRAMS[DEB_PROGRAM[arch]])))
                self.assertEqual(gzip.decompress(files("usr/share/man/man1/lisero.1.gz")),
                                 read(os.path.join(REPO, "docs", "lisero.1")))
                self.assertEqual(gzip.decompress(files("usr/share/doc/lisero/CHANGELOG.md.gz")),
                                 read(os.path.join(REPO, "CHANGELOG.md")))
                self.assertEqual(files("usr/share/doc/lisero/README.md"), read(os.path.join(REPO, "README.md")))
                # Debian's change log: this version, by the maintainer, at the commit's time.
                changelog = gzip.decompress(files("usr/share/doc/lisero/changelog.gz")).decode().splitlines()
                self.assertEqual(changelog[0], "lisero (%s) unstable; urgency=medium" % VERSION)
                self.assertEqual(changelog[-1], " -- %s  %s" % (MAINTAINER, time.strftime(
                    "%a, %d %b %Y %H:%M:%S +0000", time.gmtime(self.epoch))))
                self.check_copyright(files("usr/share/doc/lisero/copyright").decode(), DEB_PROGRAM[arch])

    def check_copyright(self, text, arch):
        """The machine-readable form: lisero's licence for every file, what
        the build linked, and Debian's copies of the LGPL and the GPL."""
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: lisero\nComment: "), text[:300])
        linked = "".join(" " + line + "\n" for line in built_with(COMPILER[arch])[0].splitlines())
        self.assertIn(" .\n" + linked + " .\n", text)
        with open(os.path.join(REPO, "LICENSE"), encoding="utf-8") as f:
            licence = f.read().split("\n\n", 2)[2]
        expat = "".join(" " + line + "\n" if line else " .\n" for line in licence.rstrip("\n").split("\n"))
        self.assertIn("\n\nFiles: *\nCopyright: 2026 The lisero authors\nLicense: Expat\n" + expat + "\n", text)
        for licence, common in (("LGPL-2.1+", "LGPL-2.1"), ("GPL-3+ with GCC-exception-3.1", "GPL-3")):
            at = text.index("\n\nLicense: %s\n" % licence)
            self.assertIn("/usr/share/common-licenses/%s." % common, text[at:].split("\n\n")[1])
        self.assertIn("\n\nLicense: X11\n Copyright 1998-2017,2018 Free Software Foundation, Inc.\n", text)
        self.assertIn(" GCC RUNTIME LIBRARY EXCEPTION\n", text)
        self.assertNotIn("GNU LESSER GENERAL PUBLIC LICENSE", text)

    def test_lintian_finds_no_error_and_no_warning(self):
        for arch, name in DEBS.items():
            with self.subTest(arch=arch):
                done = run(["lintian", "--fail-on", "error,warning", os.path.join(self.dist, name)], timeout=300)
                said = done.stdout.decode()
                self.assertEqual((done.returncode, said), (0, ""), done.stderr.decode())
        # Each override gives its reason.
        unpacked = self.box.path("overrides")
        subprocess.run(["dpkg-deb", "-x", os.path.join(self.dist, DEBS["amd64"]), unpacked], check=True)
        lines = read(os.path.join(unpacked, "usr/share/lintian/overrides/lisero")).decode().splitlines()
        for n, line in enumerate(lines):
            if not line.startswith("#"):
                self.assertTrue(n > 0 and lines[n - 1].startswith("#"), line)

    def test_the_source_of_a_release_program_builds_it_again(self):
        # The x86-64 program's own source, built as release.sh builds it.
        program = os.path.join(self.dist, PROGRAMS["x86_64"])
        source = run([program, "--source"])
        self.assertEqual(source.returncode, 0)
        archive = self.box.path("release-source.tar.xz")
        with open(archive, "wb") as f:
            f.write(source.stdout)
        with tarfile.open(archive, "r:xz") as tar:
            tar.extractall(self.box.path("release-source"))
        tree = self.box.path(os.path.join("release-source", "lisero-" + VERSION))
        env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="4", **MAINTAINER_ENV)
        for argv in (["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                      "-DBUILD_TESTING=OFF", "-DLISERO_RELEASE=ON", "-DCMAKE_INSTALL_PREFIX=/usr"],
                     ["cmake", "--build", "build", "--target", "lisero"]):
            done = run(argv, cwd=tree, env=env, timeout=900)
            self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        self.assertTrue(read(os.path.join(tree, "build", "lisero")) == read(program),
                        "the program built from its own source differs")

    def test_a_tree_with_a_change_is_refused(self):
        clone = self.clones[0]
        with open(os.path.join(clone, "NOTICE"), "ab") as f:
            f.write(b"a change\n")
        try:
            done = run(["scripts/release.sh"], cwd=clone, timeout=300, env=dict(os.environ, **MAINTAINER_ENV))
        finally:
            subprocess.run(["git", "-C", clone, "checkout", "-q", "--", "NOTICE"], check=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"release.sh builds only a clean tree", done.stderr)
        self.assertIn(b"NOTICE", done.stderr)
        self.assertEqual(sorted(os.listdir(self.dist)),
                         sorted([*PROGRAMS.values(), WINDOWS, *DEBS.values(), "SHA256SUMS"]),
                         "dist/ is left as it was")

    def test_a_release_without_a_maintainer_is_refused(self):
        env = {k: v for k, v in os.environ.items() if k not in MAINTAINER_ENV}
        for missing in MAINTAINER_ENV:
            with self.subTest(missing=missing):
                given = {k: v for k, v in MAINTAINER_ENV.items() if k != missing}
                done = run(["scripts/release.sh"], cwd=self.clones[0], env=dict(env, **given))
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"release.sh needs DEBFULLNAME and DEBEMAIL", done.stderr)

    def commit_time(self):
        """The commit's time as dpkg-deb -c shows it (the time zone is
        the test's own)."""
        return time.strftime("%Y-%m-%d %H:%M", time.localtime(self.epoch))


if __name__ == "__main__":
    unittest.main()
