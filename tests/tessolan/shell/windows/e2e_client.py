"""Drives a running tessolan over its script server; prints KEY=VALUE lines.
Usage: e2e_client.py PORT WORKDIR"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["ZR_SOURCE_DIR"], "python"))
from tessolan_client import connect_when_up  # noqa: E402

port, work = int(sys.argv[1]), sys.argv[2]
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


print("VERSION=" + ask("app.progversion"))
print("CORES=" + ask("app.maxcpucores"))
print("ERRLIM=" + ask("app.errlim"))
print("ADD=" + ask('app.addsubnode("tessolan_prj","p")'))
prj = os.path.join(work, "p.prj")
print("SAVE=" + ask('app.subnodes[1].savetofile("%s")' % prj))
# The silicon rib example (its material databases beside it), its modes
# solved with the film mode matching solver through commands, as a user's
# script would; the project is not saved.
# A copy of the examples, so that the project can be saved where it lies.
ex = os.path.join(work, "examples")
for sub in ("waveguides", "materials"):
    shutil.copytree(os.path.join(os.environ["ZR_SOURCE_DIR"], "examples", sub), os.path.join(ex, sub))
rib = os.path.join(ex, "waveguides", "si_rib.prj")
print("OPEN=" + ask('app.openproject("%s")' % rib))
ev = "app.subnodes[2].subnodes[1].evlist"
ask(ev + '.svp.buff="V2 30 0 1"')
ask(ev + ".mlp.maxnmodes = 4")
print("UPDATE=" + ask(ev + ".update()"))
print("NMODES=" + ask(ev + ".nevals()"))
print("NEFF1=" + ask(ev + ".list[1].neff()"))
# The same rib on the finite-difference solver (real, full vector), in the
# same mode list: a 100 x 60 grid (the search solves on the mode list's grid,
# mlp.nx x mlp.ny, so both say so), the two highest modes.
fdm = "app.subnodes[2].subnodes[1].evlist"
print("FDMSOLV=" + ask(fdm + ".svp.solvid = 71"))
print("FDMBUFF=" + ask(fdm + '.svp.buff="V1 100 60 0 3 0.000010 8"'))
print("FDMGRID=" + ask(fdm + ".mlp.nx = 100") + ask(fdm + ".mlp.ny = 60"))
ask(fdm + ".mlp.maxnmodes = 2")
print("FDMUPDATE=" + ask(fdm + ".update()"))
print("FDMNMODES=" + ask(fdm + ".nevals()"))
print("FDMNEFF1=" + ask(fdm + ".list[1].neff()"))
# Saved, closed and opened again: the modes come back with the project,
# without a new solve.
print("RIBSAVE=" + ask('app.subnodes[2].savetofile("%s")' % rib))
print("CLOSEALL=" + ask("app.closeall()"))
print("REOPEN=" + ask('app.openproject("%s")' % rib))
print("REOPENNMODES=" + ask("app.subnodes[1].subnodes[1].evlist.nevals()"))
print("REOPENNEFF1=" + ask("app.subnodes[1].subnodes[1].evlist.list[1].neff()"))


def complex_engines(ev):
    """The reopened rib with a lossy core (10 dB/cm in its silicon, as
    explicit index) solved by the complex film mode matching solver and the
    complex effective-index solver, as a user's script would."""
    layer = "app.subnodes[1].subnodes[1].slices[1].layers[2]"
    ask(layer + ".setMAT()")
    for c in ("11", "22", "33"):
        ask(layer + ".nr" + c + " = 3.4757")
        ask(layer + ".alphaCM" + c + " = 2.302585092994046")
    for key, solvid, buff in (("C", 73, "V2 30 0 1"), ("CEIM", 14, "")):
        print(key + "SOLV=" + ask(ev + ".svp.solvid = %d" % solvid))
        ask(ev + '.svp.buff="%s"' % buff)
        ask(ev + ".mlp.maxnmodes = 2")
        print(key + "UPDATE=" + ask(ev + ".update()"))
        print(key + "NMODES=" + ask(ev + ".nevals()"))
        print(key + "NEFF1=" + ask(ev + ".list[1].neff()"))
        print(key + "STATE1=" + ask(ev + ".list[1].state"))
        print(key + "PROFILE=" + ask(ev + ".list[1].profile.update()"))


complex_engines("app.subnodes[1].subnodes[1].evlist")
os.system("import -window root '%s' 2>/dev/null" % os.path.join(work, "shot.png"))
try:
    c.command("app.exit()")
except Exception:
    pass
c.close()
