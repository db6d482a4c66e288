"""Finds the rib width of a given effective index in a running tessolan
over its script server: examples/waveguides/si_rib.prj with its ridge width
set to a project variable w, the top mode's index driven to 2.55 by the
Powell, quasi-Newton and global methods; first a scan of w with the same
solver for the test to interpolate.  While a run goes on, a second client's
message is answered busy.  Prints KEY=VALUE lines.
Usage: rib_client.py PORT WORKDIR"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.environ["ZR_SOURCE_DIR"], "python"))
from tessolan_client import Client, connect_when_up  # noqa: E402

port = int(sys.argv[1])
c = connect_when_up(port, attempts=3000, reply_timeout=600)
if c is None:
    print("CONNECT=failed")
    sys.exit(1)
print("CONNECT=ok")


def ask_once(cmd, client):
    try:
        return client.command(cmd).strip()
    except Exception as e:  # the reply's ERROR part
        return "ERROR " + str(e).replace("\n", " ")


def ask(cmd, client=c):
    # This client's message may arrive while the second client's is being
    # answered: it is told it was busy and sends it again, as the reply asks.
    reply = ask_once(cmd, client)
    tries = 0
    while client is c and "ERROR:busy" in reply and tries < 600:
        time.sleep(0.05)
        tries += 1
        reply = ask_once(cmd, client)
    return reply


prj = os.path.join(os.environ["ZR_SOURCE_DIR"], "examples", "waveguides", "si_rib.prj")
p = "app.subnodes[1]"
rib = p + '.findnode("rib")'
opt = p + '.findnode("opt")'
f = opt + '.params.getuserobjfunc("f")'
setup = [
    'app.openproject("%s")' % prj,
    p + '.addsubnode("zrVariablesNode","vars")',
    p + '.findnode("vars").addvariable("w")',
    p + '.findnode("vars").setvariable("w","0.5")',
    rib + ".slices[2].width = w",
    rib + '.evlist.svp.buff="V2 30 0 1"',
    rib + ".evlist.mlp.maxnmodes = 1",
    p + '.addsubnode("SVOptimiser","opt")',
    opt + '.params.sourcenode="rib"',
    opt + '.params.addindepvar("w",0.3,0.7,0.5)',
    opt + '.params.createuserobjfunc("f")',
    f + '.addinstruction("evlist.update()")',
    f + '.addinstruction("evlist.list[1].neff","n")',
    f + '.setobjfunc("(real(n)-2.55)**2")',
    opt + '.params.setobjfunc("f")',
    opt + ".params.minboxsize=0.01",
]
for i, cmd in enumerate(setup):
    r = ask(cmd)
    if r.startswith("ERROR"):
        print("SETUP%d=%s: %s" % (i, cmd, r))

# The scan, with the same solver.
scan = []
for k in range(21):
    w = 0.40 + 0.01 * k
    ask(p + '.findnode("vars").setvariable("w","%.2f")' % w)
    ask(rib + ".evlist.update()")
    scan.append("%.2f:%s" % (w, ask(rib + ".evlist.list[1].neff")))
print("SCAN=" + ";".join(scan))
# The last calculation's run time: one solve.
print("SOLVERUNTIME=" + ask("app.runtime"))
ask(p + '.findnode("vars").setvariable("w","0.5")')

# A second client during the first run: its messages are answered busy
# (sent again until one arrives while the run goes on).
busy = []
replies = []


def second_client(done):
    try:
        other = Client(port=port, timeout=15, reply_timeout=600)
    except OSError as e:
        busy.append("connect failed: %s" % e)
        return
    while not done.is_set():
        reply = ask_once("app.runtime", other)
        replies.append(reply)
        if "busy" in reply:
            busy.append(reply)
            break
        time.sleep(0.05)
    other.close()


# The global method refines no box below the minimum box size: with 0.01 of
# the range it would stop at boxes of 1/243 of it (1.6 nm here), so its run
# takes 0 and ends on the precision instead.
runs = (("POWELL", ["optmethod=3", "precision=1e-8"]),
        ("QN", ["optmethod=1", "precision=1e-8"]),
        ("GLOBAL", ["optmethod=2", "precision=1e-6", "maxfnevals=200", "minboxsize=0"]))
for key, settings in runs:
    for s in settings:
        ask(opt + ".params." + s)
    done = threading.Event()
    t = None
    if key == "POWELL":
        t = threading.Thread(target=second_client, args=(done,))
        t.start()
    print(key + "RUN=" + ask(opt + ".run()"))
    done.set()
    if t is not None:
        t.join()
    print(key + "N=" + ask(opt + ".pointlistsize()"))
    ask(opt + ".setselectedpointtobest()")
    print(key + "BEST=" + ask(opt + ".selectedpoint.pars[1]"))
    print(key + "RUNTIME=" + ask("app.runtime"))
print("BUSY=" + (busy[0].replace("\n", " ") if busy else "none"))
print("REPLIES=%d %s" % (len(replies), replies[:3]))
ask("app.exit()")
