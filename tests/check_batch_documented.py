#!/usr/bin/python3
"""Fails when the manual pages of pelvar-batch or the README leave out a command or an
option that the built program's --help names.

  check_batch_documented.py SOURCE_ROOT PELVAR_BATCH
"""

import re
import subprocess
import sys
import unittest
from pathlib import Path

SOURCE = Path()
BATCH = Path()


def help_text():
    done = subprocess.run([str(BATCH), "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def commands_of(text):
    """"history add" from "  pelvar-batch history add ЖУРНАЛ ОТЧЕТ...": the lowercase words."""
    found = []
    for line in text.splitlines():
        match = re.match(r"  pelvar-batch ((?:[a-z]+ ?)+)", line)
        if match:
            found.append(match.group(1).strip())
    return found


def options_of(text):
    return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text)))


def page(path):
    """The page's text with troff's escaped dashes as plain ones."""
    return path.read_text(encoding="utf-8").replace("\\-", "-")


class Documented(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        text = help_text()
        cls.commands = commands_of(text)
        cls.options = options_of(text)

    def test_the_help_is_read(self):
        # Every command and option stands in the help under its own heading.
        self.assertIn("table", self.commands)
        self.assertIn("history trend", self.commands)
        self.assertIn("--options", self.options)
        self.assertIn("--version", self.options)

    def test_manual_pages_name_every_command_and_option(self):
        for name in ("man/pelvar-batch.1", "man/ru/pelvar-batch.1"):
            text = page(SOURCE / "packaging" / name)
            synopsis = re.split(r"\n\.SH ", text)[2]
            for command in self.commands:
                self.assertIn(".B pelvar-batch " + command, synopsis, f"{name}: {command}")
            for option in self.options:
                self.assertRegex(text, r"\n\.(B|BI|BR) " + re.escape(option) + r"\b",
                                 f"{name}: {option} has no entry of its own")

    def test_readme_names_every_command_and_option(self):
        text = (SOURCE / "README.md").read_text(encoding="utf-8")
        for command in self.commands:
            self.assertIn("pelvar-batch " + command, text, command)
        for option in self.options:
            self.assertIsNotNone(re.search(re.escape(option) + r"(?![a-z-])", text), option)


if __name__ == "__main__":
    SOURCE = Path(sys.argv[1]).resolve()
    BATCH = Path(sys.argv[2]).resolve()
    unittest.main(argv=[sys.argv[0], "-v"])
