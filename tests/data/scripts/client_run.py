# Started by the command object as a Python run: talks back through the
# shipped client and writes what it saw to the file named by SCRIPT_OUT.
import os
import sys

import tessolan_client as tc

with tc.Client() as c:
    first = c.command("app.i=5; app.i")
    try:
        c.command('app.node("nonexistent")')
        second = "no error\n"
    except tc.TessolanError as e:
        second = e.reply
    # Written before the connection closes: the run ends when it does.
    with open(os.environ["SCRIPT_OUT"], "w") as f:
        f.write("argc=%d port=%s args=%s\n" % (len(sys.argv), os.environ.get("TESSOLAN_PORT", "") != "", "|".join(sys.argv[1:])))
        f.write(first)
        f.write(second)
