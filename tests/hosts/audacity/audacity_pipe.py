#!/usr/bin/env python3
"""Drives a running Audacity through its scripting module, mod-script-pipe:
sends the commands of a plan one by one and waits for each reply. A reply
that does not end in "BatchCommand finished: OK", or none within the time
allowed (a dialog Audacity opened instead, say), stops the plan.

usage:
  audacity_pipe.py PLAN REPLIES_DIR
      PLAN holds one Audacity command a line; the reply to line N goes to
      REPLIES_DIR/N.txt. A last line "Exit:" is sent without waiting for its
      reply (Audacity may quit before it writes one).
"""
import errno
import os
import select
import sys
import time

# mod-script-pipe's fixed names (its PipeServer.cpp), per user.
TO_PIPE = "/tmp/audacity_script_pipe.to.%d" % os.getuid()
FROM_PIPE = "/tmp/audacity_script_pipe.from.%d" % os.getuid()
START_SECONDS = 60
REPLY_SECONDS = 60
REPLY_END = b"\n\n"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def connect():
    """Opens the pipes once Audacity has made them and opened its end."""
    deadline = time.monotonic() + START_SECONDS
    while True:
        try:
            # Audacity reads this one first; opening it without a reader fails.
            to_fd = os.open(TO_PIPE, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as e:
            if e.errno not in (errno.ENOENT, errno.ENXIO):
                raise
        if time.monotonic() > deadline:
            fail("Audacity's scripting pipe did not open within %d s (is mod-script-pipe enabled?)" % START_SECONDS)
        time.sleep(0.2)
    os.set_blocking(to_fd, True)
    from_fd = os.open(FROM_PIPE, os.O_RDONLY | os.O_NONBLOCK)
    return to_fd, from_fd


def read_reply(from_fd, command):
    reply = b""
    deadline = time.monotonic() + REPLY_SECONDS
    while not (b"BatchCommand finished:" in reply and reply.endswith(REPLY_END)):
        left = deadline - time.monotonic()
        if left <= 0:
            fail("no reply to '%s' within %d s; Audacity may be showing a dialog" % (command, REPLY_SECONDS))
        ready, _, _ = select.select([from_fd], [], [], left)
        if not ready:
            continue
        chunk = os.read(from_fd, 65536)
        if not chunk:
            # No writer yet, or Audacity closed its end: wait for more.
            time.sleep(0.05)
            continue
        reply += chunk
    return reply.decode("utf-8", "replace")


def main(plan_path, replies_dir):
    with open(plan_path) as f:
        commands = [line.rstrip("\n") for line in f if line.strip()]
    to_fd, from_fd = connect()
    for number, command in enumerate(commands, 1):
        os.write(to_fd, (command + "\n").encode())
        if command.strip() == "Exit:":
            break
        reply = read_reply(from_fd, command)
        with open(os.path.join(replies_dir, "%d.txt" % number), "w") as f:
            f.write(reply)
        last = reply.rstrip("\n").splitlines()[-1]
        if last != "BatchCommand finished: OK":
            print(reply.rstrip("\n"))
            fail("Audacity did not complete '%s'" % command)
        print("ok: %s" % (command if len(command) < 100 else command[:97] + "..."))
    os.close(to_fd)
    os.close(from_fd)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
