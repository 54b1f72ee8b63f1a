#include "testkit/win/fake.h"

#include <stdexcept>

namespace qn::testkit {

namespace {

class Factory : public Fake<IClassFactory> {
public:
    explicit Factory(ClassOverride::Maker make) : make_(std::move(make)) {}

    HRESULT CreateInstance(IUnknown*, REFIID id, void** object) override { return make_(id, object); }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ClassOverride::Maker make_;
};

} // namespace

ClassOverride::ClassOverride(REFCLSID overridden, Maker make) {
    win::join_multithreaded_apartment();
    auto factory = make_fake<Factory>(std::move(make));
    if (FAILED(
            CoRegisterClassObject(overridden, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration_)))
        throw std::runtime_error("cannot override a COM class");
}

} // namespace qn::testkit
