#!/usr/bin/env python3
"""Reads and writes Audacity 3.2's plug-in files (wxFileConfig format) for
the Audacity test.

usage:
  audacity_config.py check REGISTRY URI
      the scan registered the LV2 plug-in URI as valid and enabled
  audacity_config.py user-preset REGISTRY URI SETTINGS NAME PARAMETERS
      adds to SETTINGS (pluginsettings.cfg) the user preset NAME of the
      plug-in, as Audacity's "Save Preset" would write it: PARAMETERS as
      NAME=VALUE pairs of its control ports
"""
import base64
import sys


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_groups(path):
    groups, group = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                group = groups.setdefault(line[1:-1], {})
            elif group is not None and "=" in line:
                key, _, value = line.partition("=")
                group[key] = value
    return groups


def our_entries(registry, uri):
    entries = [(name, g) for name, g in read_groups(registry).items() if g.get("Path") == uri]
    if not entries:
        fail("Audacity's plug-in registry has no entry for %s" % uri)
    return entries


def check(registry, uri):
    entries = our_entries(registry, uri)
    for name, g in entries:
        if g.get("Valid") != "1" or g.get("Enabled") != "1":
            fail("Audacity registered %s as Valid=%s Enabled=%s" % (name, g.get("Valid"), g.get("Enabled")))
    print("registry: %s valid and enabled" % uri)


def escape(text):
    # wxFileConfig's escapes in a group's name.
    return text.replace("\\", "\\\\").replace(":", "\\:").replace("=", "\\=")


def user_preset(registry, uri, settings, name, parameters):
    # The registry's group is "pluginregistry/Effect/base64:" + the plug-in's
    # id, "Effect_LV2_<vendor>_<name>_<uri>"; its settings live under the id
    # without the URI (PluginManager::SettingsPath).
    group = our_entries(registry, uri)[0][0]
    encoded = group.rpartition("base64\\:")[2].replace("\\=", "=")
    plugin_id = base64.b64decode(encoded).decode("utf-8")
    if not plugin_id.endswith("_" + uri):
        fail("unexpected plug-in id %r" % plugin_id)
    settings_id = base64.b64encode(plugin_id[:-len(uri) - 1].encode("utf-8")).decode("ascii")
    with open(settings, "a", encoding="utf-8") as f:
        f.write("[pluginsettings/%s/private/UserPresets/%s]\nParameters=%s\n"
                % (escape("base64:" + settings_id), name, parameters))


if __name__ == "__main__":
    commands = {"check": (check, 2), "user-preset": (user_preset, 5)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != commands[sys.argv[1]][1] + 2:
        sys.exit(__doc__)
    commands[sys.argv[1]][0](*sys.argv[2:])
