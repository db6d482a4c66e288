"""Optimises a slab thickness in a running tessolan over its script server:
a slice guide of two identical 2 um slices on one slab (2 um oxide, t of
silicon, 2 um oxide), its top mode's effective index driven to 2.9 by the
simplex.  Prints KEY=VALUE lines.  Usage: slab_client.py PORT WORKDIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.environ["ZR_SOURCE_DIR"], "python"))
from tessolan_client import connect_when_up  # noqa: E402

port = int(sys.argv[1])
c = connect_when_up(port, attempts=3000, reply_timeout=900)
if c is None:
    print("CONNECT=failed")
    sys.exit(1)
print("CONNECT=ok")


def ask(cmd):
    try:
        return c.command(cmd).strip()
    except Exception as e:  # the reply's ERROR part
        return "ERROR " + str(e).replace("\n", " ")


mat = os.path.join(os.environ["ZR_SOURCE_DIR"], "examples", "materials", "silicon.mat")
p = "app.subnodes[1]"
setup = [
    'app.addsubnode("tessolan_prj","p")',
    p + '.addsubnode("zrVariablesNode","vars")',
    p + '.findnode("vars").addvariable("t")',
    p + '.findnode("vars").setvariable("t","0.22")',
    p + '.addsubnode("rwguideNode","wg")',
]
wg = p + '.findnode("wg")'
setup += [
    wg + '.setmaterbase("%s")' % mat,
    wg + ".evlist.svp.lambda = 1.55",
    wg + ".evlist.svp.solvid = 65",
    wg + '.evlist.svp.buff="V2 10 0 1"',
    wg + ".insertslice(1)",
    wg + ".insertslice(2)",
    wg + ".slices[1].insertlayer(2)",
    wg + ".slices[1].insertlayer(3)",
    wg + ".slices[1].layers[1].size = 2",
    wg + '.slices[1].layers[1].setMAT("oxide")',
    wg + ".slices[1].layers[2].size = t",
    wg + '.slices[1].layers[2].setMAT("si_1550")',
    wg + ".slices[1].layers[2].cfseg = 1",
    wg + ".slices[1].layers[3].size = 2",
    wg + '.slices[1].layers[3].setMAT("oxide")',
    wg + ".setslabfromslice(2,1)",
    wg + ".slices[1].width = 2",
    wg + ".slices[2].width = 2",
    p + '.addsubnode("SVOptimiser","opt")',
]
opt = p + '.findnode("opt")'
setup += [
    opt + '.params.sourcenode="wg"',
    opt + '.params.addindepvar("t",0.1,0.4,0.22)',
    opt + '.params.createuserobjfunc("f")',
    opt + '.params.getuserobjfunc("f").addinstruction("evlist.update()")',
    opt + '.params.getuserobjfunc("f").addinstruction("evlist.list[1].neff","n")',
    opt + '.params.getuserobjfunc("f").setobjfunc("(real(n)-2.9)**2")',
    opt + '.params.setobjfunc("f")',
    opt + ".params.optmethod=4",
    opt + ".params.minboxsize=0.01",
]
for i, cmd in enumerate(setup):
    r = ask(cmd)
    if r.startswith("ERROR"):
        print("SETUP%d=%s: %s" % (i, cmd, r))
for key, prec in (("FINE", "1e-10"), ("COARSE", "1e-4")):
    ask(opt + ".params.precision=" + prec)
    print(key + "RUN=" + ask(opt + ".run()"))
    print(key + "N=" + ask(opt + ".pointlistsize()"))
    ask(opt + ".setselectedpointtobest()")
    print(key + "BEST=" + ask(opt + ".selectedpoint.pars[1]"))
print("UPDATE=" + ask(opt + ".updateworknode()"))
print("T=" + ask(p + '.findnode("vars").getvariable("t")'))
ask("app.exit()")
