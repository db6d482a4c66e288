/*
 * Two chart windows, each both a frame and an array chart, insert their chart part into their own
 * frame if it opened, and remove it on destruction while both parts still exist.
 */
#include "zrcore/zentavis/zvarraywindow.h"

zvArray::zvArray(wxWindow* parent, const char* t, zvArrayCfg* c, int width, int height)
    : zvFrame(parent, t, width, height, true), zvArrayW(c)
{
    if (IsOpened()) Insert(static_cast<zvArrayW*>(this), false, 0);
}

zvArray::~zvArray()
{
    if (GetCanvas()) Remove(static_cast<zvArrayW*>(this));
}

zvarray::zvarray(wxWindow* parent, const char* t, zvArrayCfg* c, int width, int height)
    : zvFrame(parent, t, width, height, true), zvarrayW(c)
{
    if (IsOpened()) Insert(static_cast<zvArrayW*>(this), false, 0);
}

zvarray::~zvarray()
{
    if (GetCanvas()) Remove(static_cast<zvArrayW*>(this));
}
