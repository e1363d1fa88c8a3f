#!/usr/bin/env python3
"""Prints a processor state holding the given parameter values, in the text
form the framework stores it in (hosts' LV2 state strings, the app's
"filterState" setting): a length, a dot, and the framework's own base-64.

usage: processor_state.py ID=VALUE [ID=VALUE ...]
"""
import struct
import sys
from xml.sax.saxutils import quoteattr

# The framework's base-64 alphabet, which differs from RFC 4648.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
XML_BLOCK_MAGIC = 0x21324356


def state_block(values):
    params = "".join("<PARAM id=%s value=%s/>" % (quoteattr(k), quoteattr(v)) for k, v in values)
    text = ('<?xml version="1.0" encoding="UTF-8"?> <PARAMS>%s</PARAMS>' % params).encode() + b"\0"
    return struct.pack("<II", XML_BLOCK_MAGIC, len(text) - 1) + text


def base64_text(data):
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(chars)))


def main(args):
    if not args or any("=" not in a for a in args):
        sys.exit(__doc__)
    print(base64_text(state_block([a.split("=", 1) for a in args])))


if __name__ == "__main__":
    main(sys.argv[1:])
