// The base of scripted Media Foundation transforms. It has an attribute store, accepts every message and media type,
// and implements nothing else.
#pragma once

#include <mfapi.h>
#include <mftransform.h>

#include "testkit/win/fake.h"

namespace qn::testkit {

template <class... MoreInterfaces>
class FakeTransform : public Fake<IMFTransform, MoreInterfaces...> {
public:
    FakeTransform() { MFCreateAttributes(attributes.put(), 0); }

    HRESULT GetAttributes(IMFAttributes** out) override {
        *out = win::Com(attributes).detach();
        return S_OK;
    }

    HRESULT ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return S_OK; }
    HRESULT SetInputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }
    HRESULT SetOutputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }

    HRESULT GetStreamLimits(DWORD*, DWORD*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetStreamCount(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    HRESULT GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT GetOutputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    HRESULT GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    HRESULT SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

    win::Com<IMFAttributes> attributes;
};

} // namespace qn::testkit
