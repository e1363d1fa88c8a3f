#!/usr/bin/env python3
"""Checks the product as it is installed.

  install_test.py --build B --source S --version V --lv2-host H staged
      installs the build into a temporary DESTDIR (prefix /usr, stripped, as
      the package has it; and /opt/ostrel, which must get the same files) and
      uses what landed there: the file list, the desktop entry, AppStream data
      and man pages, the LV2 through lilv, the VST3 through its module entry
      points, the renderer, and the app under a private Xvfb with a throw-away
      HOME.

  install_test.py ... package
      builds the Debian package with cpack and reads it with dpkg-deb and
      lintian. As root with CI=true it also installs it with apt, uses it from
      the system folders and purges it again, checking that the machine is
      left with the packages and files it had.
"""

import argparse
import configparser
import ctypes
import gzip
import json
import os
import platform
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ElementTree

PACKAGE = "ostrel-compressor"
APP_ID = "audio.ostrel.compressor"
LV2_URI = "urn:ostrel:compressor"
# Hosts file sessions under this class ID: it must never change.
VST3_COMPONENT_CID = "ABCDEF019182FAEB4F7374724F73436F"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
LV2_BUNDLE = "lib/lv2/ostrel-compressor.lv2"
VST3_BUNDLE = "lib/vst3/ostrel-compressor.vst3"
DOCS = "share/doc/" + PACKAGE


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, **options)
    check(result.returncode == 0,
          f"{' '.join(map(str, command))} exited with {result.returncode}:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
    return result.stdout


def expected_files():
    """Every file of the install but the LV2 bundle's, whose data files are the framework's to name."""
    files = {
        "bin/ostrel-compressor", "bin/ostrel-render",
        f"{VST3_BUNDLE}/Contents/{platform.machine()}-linux/ostrel-compressor.so",
        f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
        "share/man/man1/ostrel-compressor.1.gz", "share/man/man1/ostrel-render.1.gz",
        f"{DOCS}/README.md", f"{DOCS}/copyright", f"{DOCS}/changelog.gz",
    }
    return files | {f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES}


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, name), root) for name in names}
    return found


def stage(build, destdir, prefix="/usr"):
    """Installs the build (as the package does, by default) and returns the prefix inside destdir."""
    run(["cmake", "--install", build, "--prefix", prefix, "--strip"], env=dict(os.environ, DESTDIR=destdir))
    return destdir + prefix


def check_other_prefix(build, files):
    """Another prefix gets the same files, and nothing lands outside it."""
    with tempfile.TemporaryDirectory() as destdir:
        elsewhere = files_under(stage(build, destdir, "/opt/ostrel"))
        outside = files_under(destdir) - {os.path.join("opt/ostrel", f) for f in elsewhere}
        check(elsewhere == files and not outside,
              f"install to /opt/ostrel differs: {sorted(elsewhere ^ files)}, outside it: {sorted(outside)}")


def check_file_list(prefix):
    files = files_under(prefix)
    missing = expected_files() - files
    check(not missing, f"not installed: {sorted(missing)}")
    bundle = {f for f in files if f.startswith(LV2_BUNDLE + "/")}
    check(f"{LV2_BUNDLE}/manifest.ttl" in bundle, f"LV2 bundle without manifest.ttl: {sorted(bundle)}")
    binaries = [f for f in bundle if f.endswith(".so")]
    check(len(binaries) == 1 and all(f.endswith((".so", ".ttl")) for f in bundle), f"LV2 bundle holds {sorted(bundle)}")
    # The framework writes a VST3 module description when it can.
    stray = files - expected_files() - bundle - {f"{VST3_BUNDLE}/Contents/Resources/moduleinfo.json"}
    check(not stray, f"installed but not part of the product: {sorted(stray)}")
    return binaries[0]


def check_binaries(prefix, lv2_binary):
    for path, mode in (("bin/ostrel-compressor", 0o755), ("bin/ostrel-render", 0o755), (lv2_binary, 0o644),
                       (f"{VST3_BUNDLE}/Contents/{platform.machine()}-linux/ostrel-compressor.so", 0o644)):
        full = os.path.join(prefix, path)
        check(os.stat(full).st_mode & 0o777 == mode, f"{path}: mode {os.stat(full).st_mode & 0o777:o}")
        kind = run(["file", "-b", full])
        check(kind.startswith("ELF") and ", stripped" in kind, f"{path}: {kind.strip()}")


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def check_desktop_files(prefix, version):
    entry_path = os.path.join(prefix, "share/applications", APP_ID + ".desktop")
    run(["desktop-file-validate", entry_path])
    entry = desktop_entry(entry_path)
    categories = entry["Categories"].split(";")
    check({"AudioVideo", "Audio"} <= set(categories), f"desktop categories {categories}")
    command = shlex.split(entry["Exec"])
    check(os.access(os.path.join(prefix, "bin", command[0]), os.X_OK), f"Exec={entry['Exec']} is not an installed program")
    check(entry["Icon"] == APP_ID, f"Icon={entry['Icon']}")
    for size in ICON_SIZES:
        icon = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
        check(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}")

    metainfo = os.path.join(prefix, "share/metainfo", APP_ID + ".metainfo.xml")
    run(["appstreamcli", "validate", "--no-net", metainfo])
    component = ElementTree.parse(metainfo).getroot()
    check(component.findtext("id") == APP_ID, "metainfo id")
    check(component.findtext("launchable") == APP_ID + ".desktop", "metainfo launchable")
    newest = component.find("releases/release")
    check(newest is not None and newest.get("version") == version, "the newest release in the metainfo is not " + version)

    with gzip.open(os.path.join(prefix, DOCS, "changelog.gz"), "rt") as changelog:
        top = changelog.readline()
    check(top.startswith(f"{PACKAGE} ({version}) "), f"changelog starts with {top!r}")
    with open(os.path.join(prefix, DOCS, "copyright")) as copyright_file:
        check("GNU AFFERO GENERAL PUBLIC LICENSE" in copyright_file.read(), "copyright lacks the licence")


def check_man_pages(prefix):
    for page, must_mention in (("ostrel-render", ["--preset", "--set", "Vocal Glue", "ostrel-compressor"]),
                               ("ostrel-compressor", ["Options", "urn:ostrel:compressor", "ostrel-render"])):
        path = os.path.join(prefix, f"share/man/man1/{page}.1.gz")
        result = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                                env=dict(os.environ, MANPAGER="cat", MANWIDTH="80", LANG="C.UTF-8"))
        check(result.returncode == 0 and not result.stderr.strip(), f"man {page}: {result.stderr.strip()}")
        text = re.sub(r".\x08", "", result.stdout)
        check(re.search(rf"NAME\s+{page} - \S", text), f"man {page} has no NAME line:\n{text[:400]}")
        absent = [word for word in must_mention if word not in text]
        check(not absent, f"man {page} does not mention {absent}")


def check_lv2(lv2_host, environment):
    """lilv finds the plug-in where `environment` says, and a lilv host instantiates and runs it."""
    check(LV2_URI in run(["lv2ls"], env=environment).split(), f"lv2ls does not list {LV2_URI}")
    info = run(["lv2info", LV2_URI], env=environment)
    check("Ostrel Compressor" in info, f"lv2info {LV2_URI}:\n{info[:800]}")
    run([lv2_host, "--seconds", "1", LV2_URI], env=environment)


class PClassInfo(ctypes.Structure):
    _fields_ = [("cid", ctypes.c_uint8 * 16), ("cardinality", ctypes.c_int32),
                ("category", ctypes.c_char * 32), ("name", ctypes.c_char * 64)]


def vst3_classes(bundle):
    """Loads a VST3 bundle the way a Linux host does and lists its factory's classes."""
    stem = os.path.basename(bundle)[:-len(".vst3")]
    module = ctypes.CDLL(os.path.join(bundle, "Contents", f"{platform.machine()}-linux", stem + ".so"))
    module.ModuleEntry.argtypes = [ctypes.c_void_p]
    module.ModuleEntry.restype = ctypes.c_bool
    check(module.ModuleEntry(module._handle), "ModuleEntry failed")
    module.GetPluginFactory.restype = ctypes.c_void_p
    factory = module.GetPluginFactory()
    check(factory, "GetPluginFactory returned nothing")
    # FUnknown's three methods, then IPluginFactory's getFactoryInfo, countClasses, getClassInfo.
    methods = ctypes.cast(factory, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p)))[0]
    count = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p)(methods[4])(factory)
    class_info = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(PClassInfo))(methods[5])
    classes = []
    for index in range(count):
        info = PClassInfo()
        check(class_info(factory, index, ctypes.byref(info)) == 0, f"getClassInfo({index}) failed")
        classes.append({"cid": bytes(info.cid).hex().upper(), "category": info.category.decode(), "name": info.name.decode()})
    ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p)(methods[2])(factory)
    module.ModuleExit()
    return classes


def check_vst3(bundle):
    # In a process of its own: the plug-in starts the framework's threads.
    listed = run([sys.executable, __file__, "vst3-classes", bundle], timeout=120)
    components = [c for c in json.loads(listed) if c["category"] == "Audio Module Class"]
    check([(c["cid"], c["name"]) for c in components] == [(VST3_COMPONENT_CID, "Ostrel Compressor")],
          f"VST3 classes in {bundle}: {listed}")


def write_tone(path, rate=48000, seconds=0.25):
    frames = int(rate * seconds)
    samples = bytearray()
    for n in range(frames):
        level = 16000 if (n // 40) % 2 else -16000  # a 600 Hz square at -6 dBFS
        samples += struct.pack("<hh", level, level)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(samples))
    return frames


def check_renderer(render):
    with tempfile.TemporaryDirectory() as folder:
        check(run([render, "--help"], cwd=folder).startswith("Usage: ostrel-render"), "ostrel-render --help")
        frames = write_tone(os.path.join(folder, "in.wav"))
        summary = run([render, "--preset", "Drum Bus Punch", "--bits", "24", "in.wav", "out.wav"], cwd=folder)
        reduction = re.search(r"largest gain reduction (\S+) dB", summary)
        # The preset's threshold of -14 dB lies well below the tone.
        check(reduction and float(reduction.group(1)) > 3.0, f"ostrel-render printed {summary!r}")
        with wave.open(os.path.join(folder, "out.wav")) as out:
            shape = (out.getnchannels(), out.getframerate(), out.getnframes(), out.getsampwidth())
        check(shape == (2, 48000, frames, 3), f"rendered (channels, rate, frames, bytes) {shape}")


def check_app_starts(source, command, wm_class):
    """Starts the app under a private Xvfb with a throw-away HOME, waits for its window, quits it."""
    sys.path.insert(0, os.path.join(source, "tests"))
    from standalone_e2e import App, VirtualDisplay

    with VirtualDisplay() as display, tempfile.TemporaryDirectory() as home:
        app = App(command, display, home)
        try:
            window = app.wait_for_window()
            classes = app.xdotool("search", "--onlyvisible", "--class", f"^{wm_class}$").split()
            check(classes, f"no window of class {wm_class!r}, as the desktop entry's StartupWMClass says")
            app.quit(window)
        finally:
            app.stop()


def staged(arguments):
    with tempfile.TemporaryDirectory() as destdir:
        prefix = stage(arguments.build, destdir)
        lv2_binary = check_file_list(prefix)
        check_other_prefix(arguments.build, files_under(prefix))
        check_binaries(prefix, lv2_binary)
        check_desktop_files(prefix, arguments.version)
        check_man_pages(prefix)
        check_lv2(arguments.lv2_host, dict(os.environ, LV2_PATH=os.path.join(prefix, "lib/lv2")))
        check_vst3(os.path.join(prefix, VST3_BUNDLE))
        check_renderer(os.path.join(prefix, "bin/ostrel-render"))
        entry = desktop_entry(os.path.join(prefix, "share/applications", APP_ID + ".desktop"))
        check_app_starts(arguments.source, os.path.join(prefix, "bin", shlex.split(entry["Exec"])[0]), entry["StartupWMClass"])


def build_package(build, folder, version):
    run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", folder])
    architecture = run(["dpkg", "--print-architecture"]).strip()
    deb = os.path.join(folder, f"{PACKAGE}_{version}_{architecture}.deb")
    check(os.path.isfile(deb), f"no {os.path.basename(deb)} among {os.listdir(folder)}")
    return deb


def package_files(deb):
    """The package's files (not folders) relative to /usr, each with its mode and owner."""
    files = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        mode, owner, _, _, _, path = line.split(None, 5)
        if not mode.startswith("d"):
            check(path.startswith("./usr/"), f"package file outside /usr: {path}")
            files[path[len("./usr/"):]] = (mode, owner)
    return files


def package_names(relations):
    """The first choice of each relation in a Depends or Recommends field."""
    return {re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", relation.split("|")[0]).group(1)
            for relation in relations.split(",") if relation.strip()}


def unpacked_binaries(deb, work):
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    run(["dpkg-deb", "-x", deb, tree])
    paths = (os.path.join(tree, f) for f in files_under(tree))
    return [path for path in paths if open(path, "rb").read(4) == b"\x7fELF"]


def computed_depends(binaries, work):
    """What dpkg-shlibdeps finds the binaries linked against."""
    os.makedirs(os.path.join(work, "debian"), exist_ok=True)
    with open(os.path.join(work, "debian", "control"), "w") as control:
        control.write(f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n")
    found = run(["dpkg-shlibdeps", "-O", *binaries], cwd=work)
    return found.split("=", 1)[1].strip()


def check_loaded_at_run_time(packages, binaries):
    """Each package must ship a library that one of the binaries names for loading at run time."""
    contents = [open(path, "rb").read() for path in binaries]
    for package in packages:
        libraries = {os.path.basename(path) for path in run(["dpkg", "-L", package]).split()
                     if re.search(r"\.so\.\d+$", path)}
        check(any(name.encode() + b"\0" in data for name in libraries for data in contents),
              f"no binary loads a library of {package} ({sorted(libraries)})")


def check_control(deb, version, work):
    fields = dict(re.findall(r"^(\S+): (.*)$", run(["dpkg-deb", "-f", deb]), re.M))
    check(fields.get("Package") == PACKAGE and fields.get("Version") == version, f"control fields {fields}")
    depends = fields.get("Depends", "")
    check("libc6 (>=" in depends, f"Depends does not look computed: {depends!r}")
    binaries = unpacked_binaries(deb, work)
    linked = package_names(computed_depends(binaries, work))
    missing = linked - package_names(depends)
    check(not missing, f"Depends {depends!r} lacks {sorted(missing)}, which the binaries link against")
    # Anything more must be a library the framework opens itself.
    check_loaded_at_run_time(package_names(depends) - linked, binaries)
    check_loaded_at_run_time(package_names(fields.get("Recommends", "")), binaries)


def check_package_files(deb, build):
    files = package_files(deb)
    with tempfile.TemporaryDirectory() as destdir:
        staged_files = files_under(stage(build, destdir))
    check(set(files) == staged_files, f"package and install differ: {sorted(set(files) ^ staged_files)}")
    owners = {owner for _, owner in files.values()}
    check(owners == {"root/root"}, f"package file owners {owners}")
    for path, (mode, _) in files.items():
        wanted = "-rwxr-xr-x" if path.startswith("bin/") else "-rw-r--r--"
        check(mode == wanted, f"{path}: {mode}")


def check_lintian(deb):
    result = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb], capture_output=True, text=True)
    print(result.stdout, end="")
    check(result.returncode == 0, f"lintian exited with {result.returncode}:\n{result.stdout}{result.stderr}")


def dpkg_state():
    return set(run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n"]).splitlines())


def installed(state):
    return {line.split()[0] for line in state if line.split()[-1] == "ii"}


def apt_get(*arguments):
    run(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=600", *arguments],
        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def use_installed_package(arguments):
    with tempfile.TemporaryDirectory() as elsewhere:
        check(run(["ostrel-render", "--help"], cwd=elsewhere).startswith("Usage: ostrel-render"),
              "ostrel-render --help from the PATH")
    check_lv2(arguments.lv2_host, {key: value for key, value in os.environ.items() if key != "LV2_PATH"})
    entry = desktop_entry(f"/usr/share/applications/{APP_ID}.desktop")
    command = shlex.split(entry["Exec"])
    check(len(command) == 1 and shutil.which(command[0]), f"Exec={entry['Exec']} is not a command on the PATH")
    check_app_starts(arguments.source, shutil.which(command[0]), entry["StartupWMClass"])


def install_for_real(deb, arguments):
    before = dpkg_state()
    if any(name.startswith(PACKAGE + ":") for name in installed(before)):
        print(f"{PACKAGE} is installed already: not installing it again")
        return
    try:
        apt_get("install", "--no-install-recommends", os.path.abspath(deb))
        use_installed_package(arguments)
    finally:
        # The package has no configuration files: removing it must leave nothing.
        apt_get("remove", PACKAGE)
        left = [path for path in package_files(deb) if os.path.lexists("/usr/" + path)]
        if any(line.startswith(PACKAGE + ":") for line in dpkg_state()):
            apt_get("purge", PACKAGE)
        pulled_in = installed(dpkg_state()) - installed(before)
        if pulled_in:
            apt_get("purge", *sorted(pulled_in))
    check(not left, f"left behind after removing the package: {left}")
    check(dpkg_state() == before, f"packages changed: {sorted(dpkg_state() ^ before)}")


def package(arguments):
    with tempfile.TemporaryDirectory() as work:
        deb = build_package(arguments.build, os.path.join(work, "out"), arguments.version)
        check_control(deb, arguments.version, os.path.join(work, "depends"))
        check_package_files(deb, arguments.build)
        check_lintian(deb)
        if os.geteuid() == 0 and os.environ.get("CI") == "true":
            install_for_real(deb, arguments)
        else:
            print("not installing the package: that needs root and CI=true")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "vst3-classes":
        print(json.dumps(vst3_classes(sys.argv[2])))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--lv2-host", required=True, help="a lilv host that runs a plug-in: ostrel-lv2bench")
    parser.add_argument("check", choices=["staged", "package"])
    arguments = parser.parse_args()
    try:
        {"staged": staged, "package": package}[arguments.check](arguments)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"{arguments.check}: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
