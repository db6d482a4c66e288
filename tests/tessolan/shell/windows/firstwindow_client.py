"""Connects to a running tessolan and ends it; with SHOT given, it first
opens a copy of the rib example and takes a screenshot of the screen.
Usage: firstwindow_client.py PORT [SHOT]"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["ZR_SOURCE_DIR"], "python"))
from tessolan_client import connect_when_up  # noqa: E402

port = int(sys.argv[1])
c = connect_when_up(port, attempts=3000, reply_timeout=600)
if c is None:
    print("CONNECT=failed")
    sys.exit(1)
print("CONNECT=ok")
# A round trip through the event loop: the window is up and painted.
print("VERSION=" + c.command("app.progversion").strip())
time.sleep(1)
if len(sys.argv) > 2:
    ex = os.path.join(os.path.dirname(sys.argv[2]), "examples")
    for sub in ("waveguides", "materials"):
        shutil.copytree(os.path.join(os.environ["ZR_SOURCE_DIR"], "examples", sub), os.path.join(ex, sub))
    print("OPEN=" + c.command('app.openproject("%s")' % os.path.join(ex, "waveguides", "si_rib.prj")).strip())
    time.sleep(1)
    subprocess.call(["import", "-window", "root", sys.argv[2]], stderr=subprocess.DEVNULL)
try:
    c.command("app.exit()")
except Exception:
    pass
c.close()
