#!/usr/bin/env python3
"""The audio side of the host tests: the test signal, WAV files, the plug-in's
control ports as its bundle declares them, and the comparison of what a host
wrote with what ostrel-render writes for the same input and settings.

usage:
  host_audio.py signal OUT.wav RATE [mono]
  lv2info URI | host_audio.py port-values ecasound|audacity SYMBOL=VALUE...
      every input control port's value (its default unless given), in port
      order: comma-separated for ecasound's -elv2, whose list holds the output
      control ports too (as 0); NAME=VALUE pairs (spaces in names as
      underscores) for an Audacity command
  host_audio.py compare HOST.wav RENDER.wav SHIFT [CHANNELS] [--clip]
      HOST.wav must trail RENDER.wav (an --align render) by exactly SHIFT
      samples, and match it per 50 ms window within 0.1 dB once the shift is
      taken out. CHANNELS (e.g. "0") picks the render's channels to compare
      with the host's, in order; --clip clips the render to +-1 first, for a
      host that writes its float output so.
  host_audio.py pick IN.wav OUT.wav CHANNELS       (a WAV of some channels: "0", "0,z" for silence)
"""
import math
import os
import random
import struct
import sys

SECONDS = 3.5
WINDOW_SECONDS = 0.05
TOLERANCE_DB = 0.1
SILENT_DB = -80.0


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# ---------------------------------------------------------------- WAV files

def write_wav(path, rate, channels):
    """32-bit float WAV, one list of samples per channel."""
    frames = len(channels[0])
    data = struct.pack("<%df" % (frames * len(channels)),
                       *[ch[i] for i in range(frames) for ch in channels])
    fmt = struct.pack("<HHIIHHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32, 0)
    fact = struct.pack("<I", frames)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"fact" + struct.pack("<I", 4) + fact
            + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_wav(path):
    """Returns (rate, [channel samples]) of a PCM or float WAV."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        fail("%s is not a WAV file" % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        kind, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", blob[pos + 8:pos + 24])
            if fmt[0] == 0xFFFE:
                fmt = (struct.unpack("<H", blob[pos + 32:pos + 34])[0],) + fmt[1:]
        elif kind == b"data":
            data = blob[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        fail("%s has no format or no data" % path)
    tag, count, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        samples = struct.unpack("<%df" % (len(data) // 4), data)
    elif tag == 1 and bits in (16, 24, 32):
        width = bits // 8
        scale = float(1 << (bits - 1))
        samples = [int.from_bytes(data[i:i + width], "little", signed=True) / scale
                   for i in range(0, len(data) - width + 1, width)]
    else:
        fail("%s: unsupported WAV format %d/%d bits" % (path, tag, bits))
    return rate, [list(samples[c::count]) for c in range(count)]


# ---------------------------------------------------------------- the test signal

def test_signal(rate):
    """Two channels of tone and a little noise whose level steps between quiet
    and loud, so that the compressor acts, lets go and acts again; the noise
    makes any sample offset between two renderings stand out."""
    rng = random.Random(9)
    steps = [(0.0, -30.0), (0.5, -6.0), (1.5, -24.0), (2.0, -3.0), (2.75, -18.0)]
    frames = int(SECONDS * rate)
    left, right = [], []
    for n in range(frames):
        t = n / rate
        level = [db for start, db in steps if t >= start][-1]
        gain = 10.0 ** (level / 20.0)
        noise = rng.uniform(-0.1, 0.1)
        left.append(gain * (0.9 * math.sin(2 * math.pi * 220.0 * t) + noise))
        right.append(gain * (0.9 * math.sin(2 * math.pi * 330.0 * t + 1.0) - noise))
    return left, right


def make_signal(path, rate, layout="stereo"):
    left, right = test_signal(int(rate))
    write_wav(path, int(rate), [left] if layout == "mono" else [left, right])


def pick_channels(in_path, out_path, layout):
    """Writes the channels LAYOUT names ("1,0", "0,z" with z for silence)."""
    rate, channels = read_wav(in_path)
    silence = [0.0] * len(channels[0])
    write_wav(out_path, rate, [silence if c == "z" else channels[int(c)] for c in layout.split(",")])


# ---------------------------------------------------------------- the plug-in's ports

def control_ports(lv2info_text):
    """The control ports in lv2info's listing, in port order, as
    (index, symbol, name, default, minimum, maximum, is_input)."""
    ports, current = [], None
    for line in lv2info_text.splitlines():
        stripped = line.strip()
        if stripped.startswith("Port ") and stripped.endswith(":"):
            current = {"index": int(stripped[5:-1]), "types": []}
            ports.append(current)
        elif current is None:
            continue
        elif stripped.startswith("Type:"):
            current["types"].append(stripped.split(None, 1)[1])
        elif stripped.startswith("http://lv2plug.in/ns/lv2core#") and not current.get("symbol"):
            current["types"].append(stripped)
        else:
            key, _, value = stripped.partition(":")
            if key in ("Symbol", "Name", "Minimum", "Maximum", "Default"):
                current[key.lower()] = value.strip()
    result = []
    for port in ports:
        types = port["types"]
        if "http://lv2plug.in/ns/lv2core#ControlPort" in types:
            result.append((port["index"], port["symbol"], port.get("name", port["symbol"]),
                           float(port.get("default", "nan")), float(port.get("minimum", "nan")),
                           float(port.get("maximum", "nan")),
                           "http://lv2plug.in/ns/lv2core#InputPort" in types))
    return result


# ---------------------------------------------------------------- comparing audio

def window_levels(samples, size):
    levels = []
    for start in range(0, len(samples) - size + 1, size):
        power = sum(x * x for x in samples[start:start + size]) / size
        levels.append(10.0 * math.log10(power) if power > 1e-20 else -200.0)
    return levels


def best_offset(a, b, reach=8):
    """The shift of b against a, within +-reach samples, that makes them most
    alike, judged over half a second from the middle of the signal."""
    start = len(a) // 2
    stop = min(start + len(a) // 7, len(a) - reach, len(b) - reach)

    def error(shift):
        return sum((a[i] - b[i + shift]) ** 2 for i in range(start, stop))
    return min(range(-reach, reach + 1), key=error)


def compare(host_path, render_path, shift, channel_list=None, clip=False):
    rate, hosted = read_wav(host_path)
    render_rate, rendered = read_wav(render_path)
    if channel_list is not None:
        rendered = [rendered[int(c)] for c in channel_list.split(",")]
    if clip:
        rendered = [[min(max(x, -1.0), 1.0) for x in channel] for channel in rendered]
    if rate != render_rate or len(hosted) != len(rendered):
        fail("host wrote %d Hz x %d channels, the render is %d Hz x %d"
             % (rate, len(hosted), render_rate, len(rendered)))
    if len(hosted[0]) != len(rendered[0]):
        fail("host wrote %d frames, the render has %d" % (len(hosted[0]), len(rendered[0])))
    size = int(rate * WINDOW_SECONDS)
    worst = 0.0
    for channel, (h, r) in enumerate(zip(hosted, rendered)):
        offset = best_offset(r, h)
        if offset != shift:
            fail("channel %d of the host's output trails the aligned render by %d samples, not %d"
                 % (channel, offset, shift))
        # The host's output from the shift on against the render's start.
        h, r = h[shift:], r[:len(r) - shift]
        for index, (lh, lr) in enumerate(zip(window_levels(h, size), window_levels(r, size))):
            if lh < SILENT_DB and lr < SILENT_DB:
                continue
            worst = max(worst, abs(lh - lr))
            if abs(lh - lr) > TOLERANCE_DB:
                fail("channel %d, window at %.2f s: host %.2f dB, render %.2f dB"
                     % (channel, index * WINDOW_SECONDS, lh, lr))
    print("matches %s %d samples later, largest difference per window %.4f dB"
          % (os.path.basename(render_path), shift, worst))


def port_values(style, args, lv2info_text):
    ports = control_ports(lv2info_text)
    if not any(port[6] for port in ports):
        fail("lv2info lists no input control ports")
    settings = {}
    for arg in args:
        symbol, _, value = arg.partition("=")
        settings[symbol] = float(value)
    known = {port[1] for port in ports if port[6]}
    for symbol in settings:
        if symbol not in known:
            fail("the plug-in has no control port '%s' (it has %s)" % (symbol, ", ".join(sorted(known))))
    values = []
    for index, symbol, name, default, low, high, is_input in ports:
        if not is_input:
            # ecasound counts an output among its parameters; Audacity does not.
            if style == "ecasound":
                values.append("0")
            continue
        value = settings.get(symbol, default)
        if math.isnan(value):
            fail("port %d '%s' declares no default" % (index, symbol))
        if style == "audacity":
            values.append("%s=%.9g" % (name.replace(" ", "_"), value))
        else:
            values.append("%.9g" % value)
    print(("," if style == "ecasound" else " ").join(values))


def main(args):
    commands = {
        "signal": lambda a: make_signal(a[0], a[1], *a[2:3]),
        "pick": lambda a: pick_channels(a[0], a[1], a[2]),
        "compare": lambda a: compare(a[0], a[1], int(a[2]), next((x for x in a[3:] if x != "--clip"), None),
                                     "--clip" in a[3:]),
        "port-values": lambda a: port_values(a[0], a[1:], sys.stdin.read()),
    }
    if not args or args[0] not in commands:
        sys.exit(__doc__)
    commands[args[0]](args[1:])


if __name__ == "__main__":
    main(sys.argv[1:])
