#!/usr/bin/env python3
"""Drives the built standalone app as a user would, under a private Xvfb.

Usage: standalone_e2e.py <path to the "Ostrel Compressor" executable>

Each run gets a fresh HOME. The app is asked to quit the way a user does it,
with a click on the close button of the title bar it draws itself (there is no
window manager, so `xdotool windowclose` would do nothing; signals quit without
saving). What the app wrote to ~/.config/"Ostrel Compressor.settings" is then
read back and the processor state in it decoded.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

APP_TITLE = "Ostrel Compressor"
SETTINGS_NAME = APP_TITLE + ".settings"
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
STATE_MAGIC = 0x21324356

DEFAULTS = {
    "input": 0.0, "threshold": 0.0, "ratio": 1.5, "attack": 8.0, "release": 200.0,
    "autorelease": 1.0, "mojo": 0.0, "mojoon": 1.0, "mix": 100.0, "output": 0.0,
    "autogain": 1.0, "bypass": 0.0,
}

# The framework's own base-64 form of a memory block: "<size>.<chars>", six
# bits per character taken from the lowest bit upwards.
BASE64_TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def encode_block(data):
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(BASE64_TABLE[(bits >> (6 * i)) & 63] for i in range(count))


def decode_block(text):
    size, _, chars = text.partition(".")
    bits = 0
    for position, char in enumerate(chars):
        bits |= BASE64_TABLE.index(char) << (6 * position)
    size = int(size)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def state_block(values):
    params = "".join(f'<PARAM id="{key}" value="{value}"/>' for key, value in values.items())
    text = f'<?xml version="1.0" encoding="UTF-8"?> <PARAMS>{params}</PARAMS>'.encode()
    return struct.pack("<II", STATE_MAGIC, len(text)) + text + b"\0"


def state_values(block):
    check(len(block) > 9, f"state block of {len(block)} bytes")
    magic, length = struct.unpack_from("<II", block)
    check(magic == STATE_MAGIC, f"state magic {magic:#x}")
    check(length == len(block) - 9 and block[-1] == 0, "state length or trailing zero byte wrong")
    root = ElementTree.fromstring(block[8:8 + length])
    check(root.tag == "PARAMS", f"state root <{root.tag}>")
    return {child.get("id"): float(child.get("value")) for child in root.iter("PARAM")}


def write_settings(home, entries):
    folder = os.path.join(home, ".config")
    os.makedirs(folder, exist_ok=True)
    root = ElementTree.Element("PROPERTIES")
    for name, value in entries.items():
        if isinstance(value, ElementTree.Element):
            ElementTree.SubElement(root, "VALUE", name=name).append(value)
        else:
            ElementTree.SubElement(root, "VALUE", name=name, val=str(value))
    ElementTree.ElementTree(root).write(os.path.join(folder, SETTINGS_NAME), encoding="UTF-8", xml_declaration=True)


def read_settings(home):
    path = os.path.join(home, ".config", SETTINGS_NAME)
    check(os.path.isfile(path), f"no settings file at {path}")
    entries = {}
    for value in ElementTree.parse(path).getroot().iter("VALUE"):
        children = list(value)
        entries[value.get("name")] = children[0] if children else value.get("val")
    return entries


class VirtualDisplay:
    """An Xvfb of our own on the first free display number."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display")
        self.name = ":" + number
        return self

    def __exit__(self, *exception):
        self.server.terminate()
        self.server.wait(timeout=10)


class App:
    """One run of the standalone app with its own HOME."""

    def __init__(self, executable, display, home):
        self.display = display
        self.environment = dict(os.environ, HOME=home, DISPLAY=display.name)
        self.environment.pop("XDG_CONFIG_HOME", None)
        self.process = subprocess.Popen([executable], env=self.environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.environment,
                              capture_output=True, text=True).stdout

    def wait_for_window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            check(self.process.poll() is None, f"app ended before showing a window: {self.stderr()}")
            windows = self.xdotool("search", "--onlyvisible", "--name", f"^{APP_TITLE}$").split()
            if windows:
                time.sleep(1.5)  # let it finish its first paint before it is clicked
                return self.geometry(windows[0])
            time.sleep(0.2)
        raise Failure("no app window appeared")

    def geometry(self, window):
        fields = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return {key: int(fields[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}

    def click_close_button(self, window):
        # The close button is the right-most one of the 26-pixel title bar.
        x = window["X"] + window["WIDTH"] - 18
        y = window["Y"] + 16
        self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.3)
        self.xdotool("click", "1")

    def quit(self, window, attempts=3, timeout_each=10):
        # On a loaded machine a click can arrive before the app handles input;
        # clicking close again is harmless, so try a few times.
        for _ in range(attempts):
            self.click_close_button(window)
            try:
                code = self.process.wait(timeout=timeout_each)
                break
            except subprocess.TimeoutExpired:
                continue
        else:
            self.process.kill()
            self.process.wait()
            raise Failure("app did not quit after its close button was clicked")
        check(code == 0, f"app exited with {code}: {self.stderr()}")

    def stderr(self):
        return self.process.stderr.read().decode(errors="replace")[-2000:] if self.process.poll() is not None else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def run_app(executable, display, home):
    """Starts the app, returns its window's geometry, and quits it by clicking."""
    app = App(executable, display, home)
    try:
        window = app.wait_for_window()
        app.quit(window)
        return window
    finally:
        app.stop()


def expect_values(actual, expected, what):
    check(set(actual) == set(expected), f"{what}: ids {sorted(actual)}")
    wrong = {key: actual[key] for key in expected if abs(actual[key] - expected[key]) > 1e-4}
    check(not wrong, f"{what}: unexpected values {wrong}")


def first_start_writes_settings(executable, display, home):
    window = run_app(executable, display, home)
    settings = read_settings(home)
    for key in ("filterState", "windowX", "windowY", "audioSetup", "shouldMuteInput"):
        check(key in settings, f"settings lack {key!r}: {sorted(settings)}")

    # With no audio device on the machine the device manager has no setup to store.
    check(settings["audioSetup"] == "" or getattr(settings["audioSetup"], "tag", None) == "DEVICESETUP",
          "audioSetup is neither empty nor a DEVICESETUP element")
    check(settings["shouldMuteInput"] == "1", f"input not muted on first start: {settings['shouldMuteInput']!r}")
    check((int(settings["windowX"]), int(settings["windowY"])) == (window["X"], window["Y"]),
          f"stored position {settings['windowX']},{settings['windowY']} is not the window's {window}")
    # Centred when opened; the content may settle its size by a few pixels after that.
    check(abs(window["X"] + window["WIDTH"] / 2 - SCREEN_WIDTH / 2) <= 8
          and abs(window["Y"] + window["HEIGHT"] / 2 - SCREEN_HEIGHT / 2) <= 8,
          f"first window not centred: {window}")
    expect_values(state_values(decode_block(settings["filterState"])), DEFAULTS, "first start")
    return "first start: settings written with all five keys, window centred, defaults saved"


def stored_state_survives_restart(executable, display, home):
    chosen = dict(DEFAULTS, threshold=-20.0, ratio=4.0, mix=50.0, bypass=1.0)
    device_setup = ElementTree.Element("DEVICESETUP", deviceType="ALSA", audioDeviceRate="48000.0")
    write_settings(home, {"filterState": encode_block(state_block(chosen)), "windowX": 40, "windowY": 30,
                          "audioSetup": device_setup, "shouldMuteInput": 0})
    window = run_app(executable, display, home)

    check((window["X"], window["Y"]) == (40, 30), f"window not at its stored position: {window}")
    settings = read_settings(home)
    expect_values(state_values(decode_block(settings["filterState"])), chosen, "restart")
    check(settings["shouldMuteInput"] == "0", f"input mute not kept: {settings['shouldMuteInput']!r}")
    stored_setup = settings["audioSetup"]
    check(getattr(stored_setup, "tag", None) == "DEVICESETUP" and stored_setup.get("deviceType") == "ALSA",
          "audioSetup not kept as a DEVICESETUP element")
    return "restart: threshold -20, ratio 4, mix 50, bypass on survived; position, input mute and device setup kept"


def garbage_settings_give_defaults(executable, display, home):
    folder = os.path.join(home, ".config")
    os.makedirs(folder)
    with open(os.path.join(folder, SETTINGS_NAME), "wb") as garbage:
        garbage.write(b"<PROPERTIES><VALUE name=\"filterState\" val=\"12.\x00\xff\xfe not xml at all" + bytes(range(256)))
    run_app(executable, display, home)

    expect_values(state_values(decode_block(read_settings(home)["filterState"])), DEFAULTS, "garbage settings")
    return "garbage settings file: app ran, quit cleanly and saved the defaults"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    executable = sys.argv[1]
    scenarios = [first_start_writes_settings, stored_state_survives_restart, garbage_settings_give_defaults]
    failures = 0

    with VirtualDisplay() as display:
        for scenario in scenarios:
            home = tempfile.mkdtemp(prefix="ostrel-e2e-")
            try:
                print(f"PASS {scenario.__name__}: {scenario(executable, display, home)}", flush=True)
            except Failure as failure:
                failures += 1
                print(f"FAIL {scenario.__name__}: {failure}", flush=True)
            finally:
                shutil.rmtree(home, ignore_errors=True)

    print(f"{len(scenarios) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
