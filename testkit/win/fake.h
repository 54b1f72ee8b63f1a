// The base of scripted COM objects, which stand in for what Wine lacks, and a way to have them made in place of a
// system class. References may be counted on any thread.
#pragma once

#include <atomic>

#include "client/src/win/com.h"

namespace qn::testkit {

/// How many fakes exist, for tests that look for leaks.
inline std::atomic<int> live_fakes = 0;

/// `IUnknown` for a class that implements these interfaces. Make one with `make_fake`.
template <class First, class... Rest>
class Fake : public First, public Rest... {
public:
    Fake() { ++live_fakes; }
    Fake(const Fake&) = delete;
    virtual ~Fake() { --live_fakes; }

    HRESULT QueryInterface(REFIID id, void** object) override {
        *object = id == __uuidof(IUnknown) || id == __uuidof(First) ? static_cast<First*>(this) : nullptr;
        ((*object = id == __uuidof(Rest) ? static_cast<Rest*>(this) : *object), ...);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++references_; }

    ULONG Release() override {
        auto left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> references_ = 1;
};

template <class T, class... Arguments>
win::Com<T> make_fake(Arguments&&... arguments) {
    return win::Com<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

/// How many references any COM object has now.
ULONG reference_count(auto* object) {
    object->AddRef();
    return object->Release();
}

/// While this lives, `CoCreateInstance` of the class calls `make`, on every thread of the multithreaded apartment.
class ClassOverride {
public:
    using Maker = std::function<HRESULT(REFIID id, void** object)>;

    ClassOverride(REFCLSID overridden, Maker make);
    ClassOverride(const ClassOverride&) = delete;
    ~ClassOverride() { CoRevokeClassObject(registration_); }

private:
    DWORD registration_ = 0;
};

} // namespace qn::testkit
