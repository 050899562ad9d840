#!/usr/bin/python3
"""Builds the Debian package with scripts/package.sh, unpacks it into a temporary root
(dpkg -x) and checks what it installs and that the installed programs work there.

  test_package.py SOURCE_ROOT BUILD_TREE_PELVAR_BATCH

The build tree's pelvar-batch is the witness the installed one is compared with.
"""

import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SOURCE = Path()
BATCH = Path()
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
PROGRAMS = ["pelvar", "pelvar-batch", "pelvar-read-book"]
# Debian's interpreter has openpyxl, whatever python3 comes first on PATH.
DEBIAN_PYTHON = "/usr/bin/python3"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def control_field(deb, field):
    return run(["dpkg-deb", "--field", str(deb), field], check=True).stdout.strip()


def depends_packages(depends):
    """Package names of a Depends field: "a (>= 1), b | c" -> {a, b, c}."""
    names = set()
    for clause in depends.split(","):
        for alternative in clause.split("|"):
            name = alternative.strip().split(" ")[0].split(":")[0]
            if name:
                names.add(name)
    return names


def desktop_entry(path):
    entry = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key.strip()] = value.strip()
    return entry


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def needed_libraries(program):
    """The sonames program links directly, with the paths the loader finds them at."""
    dynamic = run(["readelf", "-d", str(program)], check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)
    resolved = {}
    for line in run(["ldd", str(program)], check=True).stdout.splitlines():
        fields = line.split()
        if "=>" in fields and fields[2].startswith("/"):  # "libz.so.1 => /lib/.../libz.so.1"
            resolved[fields[0]] = fields[2]
        elif fields and fields[0].startswith("/"):  # the loader: "/lib64/ld-linux-x86-64.so.2"
            resolved[os.path.basename(fields[0])] = fields[0]
    return {name: resolved.get(name) for name in needed}


def owning_package(path):
    for candidate in (path, os.path.realpath(path)):
        result = run(["dpkg", "-S", candidate])
        if result.returncode == 0:
            return result.stdout.split(":")[0].strip()
    return None


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = dict(os.environ, PELVAR_DEPS_INSTALLED="1")
        built = run([str(SOURCE / "scripts" / "package.sh")], env=env)
        if built.returncode != 0:
            raise AssertionError("scripts/package.sh failed:\n" + built.stderr[-4000:])
        cls.deb = Path(built.stdout.strip().splitlines()[-1])
        cls.work = Path(tempfile.mkdtemp(prefix="pelvar-package-"))
        cls.root = cls.work / "root"
        subprocess.run(["dpkg", "-x", str(cls.deb), str(cls.root)], check=True)
        cls.bin = cls.root / "usr" / "bin"
        cls.doc = cls.root / "usr" / "share" / "doc" / "pelvar"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    # What the package holds.

    def test_programs_are_installed_side_by_side(self):
        for name in PROGRAMS:
            program = self.bin / name
            self.assertTrue(program.is_file(), name)
            self.assertTrue(os.access(program, os.X_OK), name)

    def test_guide_and_its_pictures_are_where_f1_looks(self):
        # F1 looks beside the program: <bin>/../share/doc/pelvar/user-guide.md.
        guide = self.bin / ".." / "share" / "doc" / "pelvar" / "user-guide.md"
        self.assertEqual(guide.read_bytes(), (SOURCE / "docs" / "user-guide.md").read_bytes())
        pictures = re.findall(r"\]\((images/[^)]+)\)", guide.read_text(encoding="utf-8"))
        self.assertTrue(pictures)
        for picture in pictures:
            self.assertEqual((guide.parent / picture).read_bytes(),
                             (SOURCE / "docs" / picture).read_bytes(), picture)

    def test_desktop_entry(self):
        path = self.root / "usr" / "share" / "applications" / "pelvar.desktop"
        validated = run(["desktop-file-validate", str(path)])
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        entry = desktop_entry(path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"], "pelvar")
        self.assertEqual(entry["Icon"], "pelvar")
        self.assertIn("Office", entry["Categories"].split(";"))
        self.assertEqual(entry["Name[ru]"], "Pelvar")
        self.assertRegex(entry["Comment[ru]"], "[А-Яа-яЁё]")
        # It opens no file it is handed, so it is offered for no type.
        self.assertNotIn("MimeType", entry)

    def test_icons_at_their_sizes(self):
        icons = self.root / "usr" / "share" / "icons" / "hicolor"
        self.assertEqual((icons / "scalable" / "apps" / "pelvar.svg").read_bytes(),
                         (SOURCE / "packaging" / "pelvar.svg").read_bytes())
        for size in ICON_SIZES:
            png = icons / f"{size}x{size}" / "apps" / "pelvar.png"
            self.assertEqual(png_size(png), (size, size), png)

    def test_russian_manual_page_of_the_batch_program(self):
        page = self.root / "usr" / "share" / "man" / "ru" / "man1" / "pelvar-batch.1.gz"
        text = gzip.decompress(page.read_bytes()).decode("utf-8")
        self.assertIn(".SH ОПИСАНИЕ", text)
        for command in ("table", "compare", "cmdfile", "\\-\\-options"):
            self.assertIn(command, text)
        shown = run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)],
                    env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, "")
        self.assertIn("pelvar-batch", shown.stdout)

    def test_every_program_has_manual_pages_in_english_and_russian(self):
        man = self.root / "usr" / "share" / "man"
        for name in PROGRAMS:
            for folder, section in (("man1", ".SH NAME"), ("ru/man1", ".SH ИМЯ")):
                page = man / folder / f"{name}.1.gz"
                with self.subTest(page=f"{folder}/{name}"):
                    text = gzip.decompress(page.read_bytes()).decode("utf-8")
                    self.assertIn(section, text)
                    shown = run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)],
                                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
                    self.assertEqual(shown.returncode, 0, shown.stderr)
                    self.assertEqual(shown.stderr, "")
                    self.assertIn(name, shown.stdout)

    # Its control data.

    def test_depends_on_every_linked_library_and_qt_translations(self):
        depends = depends_packages(control_field(self.deb, "Depends"))
        self.assertIn("qt6-translations-l10n", depends)
        for name in PROGRAMS:
            for soname, path in needed_libraries(self.bin / name).items():
                self.assertIsNotNone(path, f"{name}: {soname} not found")
                package = owning_package(path)
                self.assertIsNotNone(package, f"{name}: no package owns {path}")
                self.assertIn(package, depends, f"{name} links {soname}")

    def test_lintian_reports_no_error_or_warning(self):
        # lintian leaves a file of its cache in TMPDIR: give it a folder that goes.
        with tempfile.TemporaryDirectory() as scratch:
            checked = run(["lintian", "--tag-display-limit", "0", str(self.deb)],
                          env=dict(os.environ, TMPDIR=scratch))
        print("\nlintian:\n" + (checked.stdout or "(nothing)\n"), file=sys.stderr)
        found = [line for line in checked.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(found, [])
        self.assertNotIn("internal error", checked.stderr.lower(), checked.stderr)

    # The installed programs.

    def test_installed_batch_writes_the_build_trees_table(self):
        samples = SOURCE / "tests" / "fixtures" / "samples"
        inputs = [str(samples / "report.txt"), str(samples / "journal.xls")]
        results = {}
        for label, program in (("installed", self.bin / "pelvar-batch"), ("built", BATCH)):
            output = self.work / f"{label}.xlsx"
            done = run([str(program), "table", *inputs, str(output)], cwd=self.work)
            self.assertEqual(done.returncode, 0, f"{label}: {done.stderr}")
            facts = run([DEBIAN_PYTHON, str(SOURCE / "tests" / "support" / "read_xlsx.py"),
                         str(output)])
            self.assertEqual(facts.returncode, 0, facts.stderr)
            results[label] = (done.stdout, facts.stdout)
        self.assertIn("TGRP", results["installed"][1])
        self.assertEqual(results["installed"], results["built"])

    def test_installed_program_starts_headless_with_russian_qt_texts(self):
        home = self.work / "home"
        home.mkdir(exist_ok=True)
        # Else Qt makes a runtime folder of its own in /tmp, and it stays.
        runtime = self.work / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=str(home),
                   XDG_RUNTIME_DIR=str(runtime))
        program = subprocess.Popen([str(self.bin / "pelvar")], cwd=home, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            translation = self.wait_for_mapped(program, "qtbase_ru.qm", seconds=60)
            self.assertIsNone(program.poll(), "pelvar ended by itself")
        finally:
            program.send_signal(signal.SIGTERM)
            _, stderr = program.communicate(timeout=30)
        self.assertIsNotNone(translation, "pelvar did not load Qt's Russian texts:\n"
                             + stderr.decode(errors="replace"))
        self.assertEqual(owning_package(translation), "qt6-translations-l10n")

    def wait_for_mapped(self, process, name, seconds):
        """The path of a file named name that process has mapped, once it has."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and process.poll() is None:
            maps = Path(f"/proc/{process.pid}/maps").read_text()
            found = re.search(r"(/\S*/" + re.escape(name) + r")$", maps, re.MULTILINE)
            if found:
                return found.group(1)
            time.sleep(0.2)
        return None


if __name__ == "__main__":
    SOURCE = Path(sys.argv[1]).resolve()
    BATCH = Path(sys.argv[2]).resolve()
    unittest.main(argv=[sys.argv[0], "-v"])
