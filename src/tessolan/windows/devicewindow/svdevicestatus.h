// The device window's status line: a one-line description of an element
// (its kind, length and what it is built on) and the text shown for the
// element under the mouse or at the insert cursor.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICESTATUS_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVDEVICESTATUS_H

#include "zrcore/base/zrstring.h"

class SVelement;
class SVDeviceGeometry;

// Empty for no element.
ZRString SVDescribeElement(SVelement* e);
// "wavelength = <lambda>um ; elt <i> ; <description>" for the element at z;
// before the device the first element, past it the last one.  Only the
// wavelength part for an empty device.  *zAt (optional) receives the z
// actually described.
ZRString SVDeviceStatusAt(const SVDeviceGeometry& g, double lambda, double z, double* zAt = nullptr);

#endif
