"""Solves the rib example in a running tessolan, then reads the nice value
of every thread of the program; prints KEY=VALUE lines and ends it.
Usage: nice_client.py PORT WORKDIR PID"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["ZR_SOURCE_DIR"], "python"))
from tessolan_client import connect_when_up  # noqa: E402

port, work, pid = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
c = connect_when_up(port, attempts=3000, reply_timeout=600)
if c is None:
    print("CONNECT=failed")
    sys.exit(1)
print("CONNECT=ok")


def ask(cmd):
    try:
        return c.command(cmd).strip()
    except Exception as e:  # the reply's ERROR part
        return "ERROR " + str(e)


def nice_values():
    """tid:nice of every thread; the nice value is the 19th field of stat,
    counted after the parenthesised name (which may hold blanks)."""
    out = []
    task = "/proc/%d/task" % pid
    for tid in sorted(os.listdir(task)):
        try:
            with open(os.path.join(task, tid, "stat")) as f:
                stat = f.read()
        except OSError:  # the thread ended meanwhile
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        out.append("%s:%s" % (tid, fields[16]))
    return out


ex = os.path.join(work, "examples")
for sub in ("waveguides", "materials"):
    shutil.copytree(os.path.join(os.environ["ZR_SOURCE_DIR"], "examples", sub), os.path.join(ex, sub))
print("NICESTART=" + ",".join(nice_values()))
print("OPEN=" + ask('app.openproject("%s")' % os.path.join(ex, "waveguides", "si_rib.prj")))
ev = "app.subnodes[1].subnodes[1].evlist"
ask(ev + ".mlp.maxnmodes = 2")
print("UPDATE=" + ask(ev + ".update()"))
print("NMODES=" + ask(ev + ".nevals()"))
print("NICE=" + ",".join(nice_values()))
ask("app.exit()")
