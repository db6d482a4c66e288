#include "zrcore/app/zrcmdobjectgui.h"

#include "zrcore/app/zrrunsignal.h"
#include "zrcore/base/zrerror.h"

namespace {
zrCommandObjectGUI::OutputFn outputFn = nullptr;
}

zrCommandObjectGUI::zrCommandObjectGUI(ZRObject* app) : zrCommandObject(app) {}

zrCommandObjectGUI::~zrCommandObjectGUI() { CloseConnection(); }

zrCommandObjectGUI::OutputFn zrCommandObjectGUI::setOutputFn(OutputFn fn)
{
    OutputFn old = outputFn;
    outputFn = fn;
    return old;
}

void zrCommandObjectGUI::WriteToOutput(const char* text)
{
    if (!text) return;
    if (outputFn)
        outputFn(text);
    else
        lprintf("%s\n", text);
}

void zrCommandObjectGUI::SpinEvents() { RunSignal::Spin(); }
