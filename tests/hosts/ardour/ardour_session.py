#!/usr/bin/env python3
"""The file work of the Ardour host test, which Ardour's Lua session tool
cannot do itself: writing the test signal, placing it on the session's track
as a region, turning parameter settings into what Ardour's controls take,
and judging what Ardour reported and exported.

usage:
  ardour_session.py signal STEREO.wav LEFT.wav RIGHT.wav RATE
  ardour_session.py add-region SESSION.ardour LEFT.wav RIGHT.wav
  ardour_session.py set-lines FORMAT ID=VALUE...
  ardour_session.py check-report REPORT FORMAT LATENCY ID=VALUE...
  ardour_session.py compare EXPORT.wav RENDER.wav
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import host_audio  # noqa: E402
from host_audio import fail, read_wav, test_signal, write_wav  # noqa: E402

# Ardour 7 keeps audio positions in "superclock" ticks.
SUPERCLOCK_PER_SECOND = 282240000


class Parameter:
    def __init__(self, pid, label, default, low=0.0, high=1.0, skew=1.0, step=1.0, switch=False):
        self.pid, self.label, self.default = pid, label, default
        self.low, self.high, self.skew, self.step, self.switch = low, high, skew, step, switch

    def normalised(self, value):
        return ((value - self.low) / (self.high - self.low)) ** self.skew

    def plain(self, normalised):
        return self.low + (self.high - self.low) * normalised ** (1.0 / self.skew)


# The plug-in's twelve parameters as its hosts see them, in host order.
PARAMETERS = [
    Parameter("input", "Input", 0, -24, 24, step=0.1),
    Parameter("threshold", "Threshold", 0, -48, 0, step=0.1),
    Parameter("ratio", "Ratio", 1.5, 1, 20, 0.4, step=0.1),
    Parameter("attack", "Attack", 8, 0.05, 100, 0.35, step=0.01),
    Parameter("release", "Release", 200, 30, 1500, 0.4, step=1),
    Parameter("autorelease", "Auto Release", 1, switch=True),
    Parameter("mojo", "Mojo", 0, 0, 100, step=1),
    Parameter("mojoon", "Mojo On", 1, switch=True),
    Parameter("mix", "Mix", 100, 0, 100, step=1),
    Parameter("output", "Output", 0, -24, 24, step=0.1),
    Parameter("autogain", "Auto Gain", 1, switch=True),
    Parameter("bypass", "Bypass", 0, switch=True),
]
BY_ID = {p.pid: p for p in PARAMETERS}


# ---------------------------------------------------------------- the test signal

def make_signal(stereo_path, left_path, right_path, rate):
    left, right = test_signal(int(rate))
    write_wav(stereo_path, int(rate), [left, right])
    write_wav(left_path, int(rate), [left])
    write_wav(right_path, int(rate), [right])


# ---------------------------------------------------------------- the session file

def add_region(session_path, left_path, right_path):
    """Puts the two mono files on the track's playlist as one stereo region at
    the session start, and makes the session range cover it. Ardour's Lua
    session tool has no importer (that lives in the editor), so this writes
    what an import would leave in the session file; Ardour reads the sources
    from the session's own audio folder."""
    tree = ET.parse(session_path)
    root = tree.getroot()
    rate = int(root.get("sample-rate"))
    frames = len(read_wav(left_path)[1][0])
    length = frames * SUPERCLOCK_PER_SECOND // rate
    if length * rate != frames * SUPERCLOCK_PER_SECOND:
        fail("%d Hz does not divide Ardour's clock" % rate)

    # Ardour names the sources' folder after the session's folder.
    session_dir = os.path.dirname(os.path.abspath(session_path))
    audio_dir = os.path.join(session_dir, "interchange", os.path.basename(session_dir), "audiofiles")
    next_id = int(root.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    sources = root.find("Sources")
    source_ids = []
    for path in (left_path, right_path):
        name = os.path.basename(path)
        os.replace(path, os.path.join(audio_dir, name))
        source_ids.append(new_id())
        ET.SubElement(sources, "Source", {"name": name, "type": "audio", "flags": "", "id": source_ids[-1],
                                          "channel": "0", "origin": "", "gain": "1"})

    def region(parent, name, whole_file):
        attributes = {"name": name, "muted": "0", "opaque": "1", "locked": "0", "automatic": "0",
                      "whole-file": whole_file, "import": "1", "external": "0", "hidden": "0",
                      "start": "a0", "length": "a%d@a0" % length, "sync-position": "a0",
                      "layering-index": "0", "scale-amplitude": "1", "envelope-active": "0",
                      # No fades: the export must hold the file's first and last samples as they are.
                      "fade-in-active": "0", "fade-out-active": "0",
                      "id": new_id(), "type": "audio", "channels": "2"}
        for i, source in enumerate(source_ids):
            attributes["source-%d" % i] = source
            attributes["master-source-%d" % i] = source
        ET.SubElement(parent, "Region", attributes)

    region(root.find("Regions"), "tone", "1")
    track = next((r for r in root.iter("Route") if r.get("name") == "Tone"), None)
    playlist = track is not None and next(
        (p for p in root.iter("Playlist") if p.get("id") == track.get("audio-playlist")), None)
    if playlist is None:
        fail("the session has no playlist for the track 'Tone'")
    region(playlist, "tone.1", "0")

    locations = root.find("Locations")
    for old in [l for l in locations if "IsSessionRange" in l.get("flags", "")]:
        locations.remove(old)
    ET.SubElement(locations, "Location", {"id": new_id(), "name": "session", "start": "a0",
                                          "end": "a%d" % length, "flags": "IsSessionRange",
                                          "locked": "0", "cue": "0"})
    root.set("id-counter", str(next_id + 1))
    tree.write(session_path, encoding="UTF-8", xml_declaration=True)


# ---------------------------------------------------------------- settings and read-back

def parse_settings(args):
    """The ID=VALUE arguments, by parameter identifier."""
    settings = {}
    for arg in args:
        pid, _, value = arg.partition("=")
        if pid not in BY_ID:
            fail("unknown parameter %r" % pid)
        settings[pid] = float(value)
    return settings


def control_value(fmt, parameter, value):
    """The value Ardour's control of the parameter takes: the LV2 declares
    plain ranges, the VST3 is driven in normalised units."""
    if fmt == "VST3" and not parameter.switch:
        return parameter.normalised(value)
    return value


def shown_value(fmt, parameter, value):
    """The plain value behind what Ardour's control of the parameter holds."""
    if fmt == "VST3" and not parameter.switch:
        return parameter.plain(min(max(value, 0.0), 1.0))
    return value


def set_lines(fmt, args):
    for pid, value in parse_settings(args).items():
        parameter = BY_ID[pid]
        print("set %.9g %s" % (control_value(fmt, parameter, value), parameter.label))


def read_report(path):
    report = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            report[key] = value
    return report


def check_report(path, fmt, latency, args):
    """Ardour must show every parameter as the plug-in holds it (the given
    settings over the defaults) and report the plug-in's latency, for the
    plug-in and for its track."""
    settings = {p.pid: float(p.default) for p in PARAMETERS}
    settings.update(parse_settings(args))
    report = read_report(path)
    problems = []
    for key in ("plugin-latency", "track-latency"):
        if report.get(key) != str(latency):
            problems.append("%s is %s, not %d samples" % (key, report.get(key), latency))
    for parameter in PARAMETERS:
        shown = report.get("param " + parameter.label)
        if shown is None:
            problems.append("Ardour shows no control '%s'" % parameter.label)
            continue
        value = shown_value(fmt, parameter, float(shown))
        want = settings[parameter.pid]
        if abs(value - want) > parameter.step / 2:
            problems.append("'%s' shows %.4g, the plug-in holds %.4g" % (parameter.label, value, want))
    for problem in problems:
        print("FAIL: " + problem)
    if problems:
        sys.exit(1)
    print("read-back, %s: latency %d samples, all %d parameters as the plug-in holds them"
          % (os.path.splitext(os.path.basename(path))[0], latency, len(PARAMETERS)))


def main(args):
    commands = {
        "signal": lambda a: make_signal(a[0], a[1], a[2], a[3]),
        "add-region": lambda a: add_region(a[0], a[1], a[2]),
        "set-lines": lambda a: set_lines(a[0], a[1:]),
        "check-report": lambda a: check_report(a[0], a[1], int(a[2]), a[3:]),
        # Ardour compensates the plug-in's latency: the export is in line with the aligned render.
        "compare": lambda a: host_audio.compare(a[0], a[1], 0),
    }
    if not args or args[0] not in commands:
        sys.exit(__doc__)
    commands[args[0]](args[1:])


if __name__ == "__main__":
    main(sys.argv[1:])
