#!/usr/bin/env python3
"""Reads the built VST3 and LV2 bundles as a host or a packager would: the
metadata they announce, the symbols their binaries export and the libraries
those binaries load.

usage: check_bundles.py VST3_BUNDLE LV2_BUNDLE
"""

import json
import re
import subprocess
import sys
import unittest
from pathlib import Path
from urllib.parse import unquote

VST3_BUNDLE = Path()
LV2_BUNDLE = Path()

# A word in the style of a build option (VST3_CATEGORIES, LV2URI_...): one
# that reaches the metadata was read as a value of the option before it.
OPTION_WORD = re.compile(r"\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b")

# The audio-file codecs only the command-line renderer needs.
CODEC_LIBRARY = re.compile(r"^lib(FLAC|vorbis|vorbisenc|vorbisfile|ogg)\b")


def module_info():
    # The framework writes it with trailing commas, which strict JSON refuses.
    text = (VST3_BUNDLE / "Contents" / "Resources" / "moduleinfo.json").read_text()
    return json.loads(re.sub(r",(\s*[}\]])", r"\1", text))


def vst3_binaries():
    return sorted((VST3_BUNDLE / "Contents" / "x86_64-linux").glob("*.so"))


def lv2_binaries():
    """Every binary the bundle's manifest names, for the plug-in and its UI."""
    manifest = (LV2_BUNDLE / "manifest.ttl").read_text()
    names = {unquote(name) for name in re.findall(r"lv2:binary\s+<([^>]+)>", manifest)}
    return sorted(LV2_BUNDLE / name for name in names)


def dynamic_exports(binary):
    listing = subprocess.run(["nm", "-D", "--defined-only", "--format=posix", str(binary)],
                             check=True, capture_output=True, text=True).stdout
    return {line.split()[0] for line in listing.splitlines() if line.strip()}


def needed_libraries(binary):
    listing = subprocess.run(["readelf", "-d", "-W", str(binary)],
                             check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", listing)


class Metadata(unittest.TestCase):
    def test_vst3_classes_are_filed_as_dynamics_effects(self):
        classes = [c for c in module_info()["Classes"] if "Sub Categories" in c]
        self.assertTrue(classes)

        for described in classes:
            with self.subTest(described["Category"]):
                self.assertEqual("|".join(described["Sub Categories"]), "Fx|Dynamics")

    def test_no_build_option_words_in_any_metadata(self):
        files = [VST3_BUNDLE / "Contents" / "Resources" / "moduleinfo.json", *sorted(LV2_BUNDLE.glob("*.ttl"))]
        self.assertGreater(len(files), 1)

        for path in files:
            with self.subTest(path.name):
                self.assertEqual(OPTION_WORD.findall(path.read_text()), [])

    def test_lv2_manifest_names_binaries_the_bundle_holds(self):
        binaries = lv2_binaries()
        self.assertTrue(binaries)

        for binary in binaries:
            with self.subTest(binary.name):
                self.assertTrue(binary.is_file())


class Binaries(unittest.TestCase):
    def test_only_the_format_entry_points_are_exported(self):
        cases = [(binary, {"GetPluginFactory", "ModuleEntry", "ModuleExit"}) for binary in vst3_binaries()]
        cases += [(binary, {"lv2_descriptor", "lv2ui_descriptor"}) for binary in lv2_binaries()]
        self.assertEqual(len(cases), 2)

        for binary, entry_points in cases:
            with self.subTest(binary.name):
                self.assertEqual(dynamic_exports(binary), entry_points)

    def test_no_audio_codec_libraries_are_loaded(self):
        binaries = vst3_binaries() + lv2_binaries()
        self.assertEqual(len(binaries), 2)

        for binary in binaries:
            with self.subTest(binary.name):
                needed = needed_libraries(binary)
                self.assertIn("libc.so.6", needed)  # the listing was read
                self.assertEqual([name for name in needed if CODEC_LIBRARY.match(name)], [])


if __name__ == "__main__":
    VST3_BUNDLE, LV2_BUNDLE = Path(sys.argv[1]), Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
