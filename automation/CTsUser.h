// A user of the quiz service: credentials, server address and Validate.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "service/pipeline/UserCredentials.h"
#include "typelib/TessalyLib.h"

// Each property member forwards to the shared text helpers on one field of credentials_, so its
// reads and writes are framed by the object's lock, as Credentials() is.
class CTsUser : public DispatchObject<CTsUser, ITsUser> {
public:
    static const CoClassDescription& CoClass() { return TsUser_CoClass; }

    HRESULT get_UserName(BSTR* value) override { return Automation::GetText(this, credentials_.UserName, value); }
    HRESULT put_UserName(BSTR value) override { return Automation::PutText(this, credentials_.UserName, value); }
    HRESULT get_Password(BSTR* value) override { return Automation::GetText(this, credentials_.Password, value); }
    HRESULT put_Password(BSTR value) override { return Automation::PutText(this, credentials_.Password, value); }
    HRESULT get_ServerURL(BSTR* value) override { return Automation::GetText(this, credentials_.ServerURL, value); }
    HRESULT put_ServerURL(BSTR value) override { return Automation::PutText(this, credentials_.ServerURL, value); }
    // Validate writes its three arguments into credentials_ before calling the service, and hands
    // back the outcome through a new response object.
    HRESULT Validate(BSTR serverUrl, BSTR userName, BSTR password, ITsServiceResponse** response) override;

    // A copy of the credentials, taken under the object's lock.
    Tessaly::UserCredentials Credentials() const;

private:
    // Filled by the put_ members and Validate; read by Credentials() and by the validation call.
    Tessaly::UserCredentials credentials_;
};
