"""Sends a running tessolan the longest texts a client may send and checks
after each that the server still answers; prints KEY=VALUE lines.
Usage: longtext_client.py PORT WORKDIR

The texts: a command of 64 MB (the longest message the protocol carries)
and one of 60 MB, each an unknown name that the error message repeats;
then a 64 KB expression given to every numeric field of the rib and the
device examples (found through "help", a few levels down).  Each must be
answered (an error, cut, is an answer), and a second client must be
answered after it.  The reply time-outs are hang guards only."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["ZR_SOURCE_DIR"], "python"))
from tessolan_client import MAX_MESSAGE, connect_when_up  # noqa: E402

port, work = int(sys.argv[1]), sys.argv[2]
c = connect_when_up(port, attempts=3000, reply_timeout=300)
if c is None:
    print("CONNECT=failed")
    sys.exit(1)
print("CONNECT=ok")


held = False  # once the server stops answering, nothing more is sent


def raw(cmd):
    global held
    if held:
        return "NOREPLY held"
    try:
        return c.send_raw(cmd)
    except Exception as e:  # a connection that no longer answers
        held = True
        return "NOREPLY " + type(e).__name__


def next_client_answers():
    """Whether a new client is answered beside the first one."""
    d = connect_when_up(port, attempts=20, reply_timeout=60)
    if d is None:
        return False
    try:
        return d.send_raw("app.progversion").startswith("RETVAL:")
    except Exception:
        return False
    finally:
        d.close()


failures = []


def check(what, reply):
    if reply.startswith("NOREPLY"):
        failures.append("%s: %s" % (what, reply))
        return False
    if not next_client_answers():
        failures.append("%s: the next client got no answer" % what)
        return False
    return True


# The longest messages: the payload counts the terminating NUL.
for key, n in (("CMD64MB", MAX_MESSAGE - 1), ("CMD60MB", 60 * 1024 * 1024)):
    reply = raw("app." + "a" * (n - 4))
    print(key + "=" + ("answered" if check(key, reply) else "unanswered"))
    print(key + "LEN=%d" % len(reply))
    print(key + "CUT=" + ("yes" if "(message cut: " in reply else "no"))
    print(key + "ERROR=" + ("yes" if reply.startswith("ERROR:") else "no"))

ex = os.path.join(work, "examples")
for sub in ("waveguides", "materials", "devices"):
    shutil.copytree(os.path.join(os.environ["ZR_SOURCE_DIR"], "examples", sub), os.path.join(ex, sub))
for name in ("waveguides/si_rib.prj", "devices/u_device.prj"):
    print("OPEN " + name + "=" + raw('app.openproject("%s")' % os.path.join(ex, name))[:60])


def members(path):
    """(name, type) of each member that "help" lists under path."""
    out = []
    text = raw("help " + path)
    if "Children:" not in text:
        return out
    for line in text.split("Children:", 1)[1].splitlines():
        words = line.split()
        if len(words) >= 2 and not line.startswith("RETVAL") and words[0] != "<NONE>":
            out.append((words[0], words[1]))
    return out


# Numeric scalar fields, breadth first from each project, at most four
# levels of objects and a bounded count.
# The node lists are lists, which the walk does not enter: the projects'
# nodes (up to four) start it beside the projects.
fields, seen = [], set()
queue = [("app.subnodes[%d]" % i, 0) for i in (1, 2)]
queue += [("app.subnodes[%d].subnodes[%d]" % (i, k), 1) for i in (1, 2) for k in (1, 2, 3, 4)]
while queue and len(fields) < 400 and len(seen) < 300:
    path, depth = queue.pop(0)
    if path in seen:
        continue
    seen.add(path)
    for name, kind in members(path):
        child = path + "." + name
        if kind in ("INTEGER", "FLOAT", "COMPLEX"):
            fields.append(child)
        elif depth < 4 and kind not in ("STRING", "CHARACTER", "FUNCTION") and not kind.startswith(("LIST", "MATRIX")):
            queue.append((child, depth + 1))

expr = "1" + "+0" * (32 * 1024)  # 64 KB, of value 1
answered = 0
for f in fields:
    if check(f, raw(f + " = " + expr)):
        answered += 1
print("FIELDS=%d" % len(fields))
print("FIELDSANSWERED=%d" % answered)
print("FAILURES=" + " | ".join(failures)[:2000])
try:
    if not held:
        c.command("app.exit()")
except Exception:
    pass
c.close()
