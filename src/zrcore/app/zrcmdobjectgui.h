// The command object of the GUI: the interpreter of the process, which
// keeps the GUI alive while it serves a script and sends command output to
// the command window (or, before there is one, to the Messages page).
#ifndef ZRCORE_APP_ZRCMDOBJECTGUI_H
#define ZRCORE_APP_ZRCMDOBJECTGUI_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/project/zrcmdobject.h"

class zrCommandObjectGUI : public zrCommandObject {
public:
    explicit zrCommandObjectGUI(ZRObject* app);
    // Closes the script server and the client connection first.
    ~zrCommandObjectGUI() override;
    void WriteToOutput(const char* text) override;

    // Where command output goes; null: the Messages page.
    typedef void (*OutputFn)(const char* text);
    static OutputFn setOutputFn(OutputFn fn);

protected:
    void SpinEvents() override;
};

ZRCORE_API_END
#endif
