// The entries of the import table that these tests patch.
#pragma once

#include "client/src/win/mf.h"
#include "testkit/win/patch.h"

extern "C" {
extern decltype(&CoCreateInstance) __imp_CoCreateInstance;
extern decltype(&CreateDXGIFactory1) __imp_CreateDXGIFactory1;
extern decltype(&D3D11CreateDevice) __imp_D3D11CreateDevice;
extern decltype(&GetCursorInfo) __imp_GetCursorInfo;
extern decltype(&GetMonitorInfoW) __imp_GetMonitorInfoW;
extern decltype(&MFCreateDXGIDeviceManager) __imp_MFCreateDXGIDeviceManager;
extern decltype(&MFCreateDXGISurfaceBuffer) __imp_MFCreateDXGISurfaceBuffer;
extern decltype(&MFCreateMediaEvent) __imp_MFCreateMediaEvent;
extern decltype(&MFCreateMediaType) __imp_MFCreateMediaType;
extern decltype(&MFCreateMemoryBuffer) __imp_MFCreateMemoryBuffer;
extern decltype(&MFCreateSample) __imp_MFCreateSample;
extern decltype(&MFTEnumEx) __imp_MFTEnumEx;
extern decltype(&OpenInputDesktop) __imp_OpenInputDesktop;
}
