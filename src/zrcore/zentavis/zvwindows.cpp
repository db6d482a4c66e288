/*
 * The chart windows insert their widget part into their own frame once it has opened, and their
 * destructors remove it.
 */
#include "zrcore/zentavis/zvwindows.h"

zvZentavis::zvZentavis(wxWindow* parent, const char* t, int width, int height)
    : zvFrame(parent, t, width, height, true)
{
    // Both bases are constructed by now, so the cast yields a pointer to a complete widget part.
    if (IsOpened()) Insert(static_cast<zvZentavisW*>(this), false, 0);
}

zvZentavis::~zvZentavis()
{
    // the canvas forgets the widget part before it is destroyed
    if (GetCanvas()) Remove(static_cast<zvZentavisW*>(this));
}

Zentavis::Zentavis(wxWindow* parent, const char* t, int width, int height) : zvFrame(parent, t, width, height, true)
{
    if (IsOpened()) Insert(static_cast<zvZentavisW*>(this), false, 0);
}

Zentavis::~Zentavis()
{
    if (GetCanvas()) Remove(static_cast<zvZentavisW*>(this));
}
