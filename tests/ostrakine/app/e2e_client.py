"""Drives a running tessolan with the optimiser plug-in over its script
server; prints KEY=VALUE lines.  Usage: e2e_client.py PORT WORKDIR"""
import os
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
        return "ERROR " + str(e).replace("\n", " ")


ask('app.addsubnode("tessolan_prj","p")')
ask('app.subnodes[1].addsubnode("notesTB","src")')
print("ADD=" + ask('app.subnodes[1].addsubnode("SVOptimiser","opt")'))
opt = 'app.subnodes[1].findnode("opt")'
print("TYPE=" + ask(opt + ".objtype"))
for cmd in ('.params.sourcenode="src"', '.params.addindepvar("x",-5,5,0)', '.params.createuserobjfunc("f")',
            '.params.getuserobjfunc("f").setobjfunc("(x-1)**2")', '.params.setobjfunc("f")',
            '.params.minboxsize=4e-7', '.params.optmethod=2'):
    ask(opt + cmd)
print("BADMETHOD=" + ask(opt + ".params.optmethod=7"))
print("BADVAR=" + ask(opt + '.params.addindepvar("a b",0,1,0)'))
print("SIZE=" + ask(opt + ".pointlistsize()"))
prj = os.path.join(work, "p.prj")
print("SAVE=" + ask('app.subnodes[1].savetofile("%s")' % prj))
print("CLOSEALL=" + ask("app.closeall()"))
print("REOPEN=" + ask('app.openproject("%s")' % prj))
print("METHOD=" + ask(opt + ".params.optmethod"))
print("BOX=" + ask(opt + ".params.minboxsize"))
print("VAR=" + ask(opt + ".params.indepvarlist[1].name"))
print("EXPR=" + ask(opt + '.params.getuserobjfunc("f").objfunc()'))
print("SELECTED=" + ask(opt + ".selectedpoint.objval"))
ask("app.exit()")
