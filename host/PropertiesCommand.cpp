// tshost properties PROGID BAGFILE [NAME=VALUE...]: a control's property
// page in a terminal. The control is placed in design mode and loaded from
// the bag (a bag that does not exist yet starts from the control's
// defaults); the page's fields are shown, the given values applied with the
// page's checks, and the bag stored. A refused value is reported with the
// page's message and nothing is written.
#include "host/Commands.h"

#include "host/controls/PlacedControl.h"
#include "platform/com/Activation.h"
#include "platform/values/CodePage.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Labels match ignoring case and blanks ("OMR Type" is also OMRType).
std::string Squeeze(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Page {
    ComPtr<IPropertyPageFields> fields;
    std::vector<std::string> labels;
};

void Show(const Page& page)
{
    BStr caption;
    page.fields->GetCaption(caption.Out());
    std::cout << WideToUtf8(caption.View()) << "\n";
    for (ULONG i = 0; i < page.labels.size(); ++i) {
        BStr text;
        DWORD kind = 0;
        page.fields->GetField(i, nullptr, &kind, text.Out());
        std::cout << "  " << page.labels[i] << " = " << WideToUtf8(text.View());
        if (kind == PAGEFIELD_CHOICE) {
            ULONG count = 0;
            page.fields->GetChoiceCount(i, &count);
            std::cout << "  (";
            for (ULONG c = 0; c < count; ++c) {
                BStr name;
                page.fields->GetChoice(i, c, name.Out());
                std::cout << (c ? ", " : "") << WideToUtf8(name.View());
            }
            std::cout << ")";
        }
        std::cout << "\n";
    }
}

int Run(const std::string& progId, const std::string& bagFile, const std::vector<std::string>& assignments)
{
    struct stat info{};
    bool existed = stat(bagFile.c_str(), &info) == 0;
    std::string error;
    auto placed = host::PlacedControl::Place(progId, bagFile, u"", /*userMode=*/false, /*missingBagIsNew=*/true, error);
    if (!placed) {
        std::cerr << error << "\n";
        return 1;
    }
    ComPtr<ISpecifyPropertyPages> specify;
    placed->Object()->QueryInterface(ISpecifyPropertyPages::iid, specify.OutVoid());
    CAUUID ids{};
    if (!specify || FAILED(specify->GetPages(&ids))) {
        std::cerr << host::DescribeFailure(E_NOINTERFACE, progId + " has no property pages") << "\n";
        return 1;
    }
    std::vector<CLSID> pageIds(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);

    std::vector<Page> pages;
    for (const CLSID& id : pageIds) {
        Page page;
        HRESULT hr = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IPropertyPageFields::iid,
                                      page.fields.OutVoid());
        IUnknown* objects[] = {placed->Object()};
        if (SUCCEEDED(hr))
            hr = page.fields->SetObjects(1, objects);
        if (FAILED(hr)) {
            std::cerr << host::DescribeFailure(hr, "the property page of " + progId) << "\n";
            return 1;
        }
        ULONG count = 0;
        page.fields->GetFieldCount(&count);
        for (ULONG i = 0; i < count; ++i) {
            BStr label;
            page.fields->GetField(i, label.Out(), nullptr, nullptr);
            page.labels.push_back(WideToUtf8(label.View()));
        }
        pages.push_back(std::move(page));
    }

    for (const std::string& assignment : assignments) {
        size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::cerr << "tshost: expected NAME=VALUE, not \"" << assignment << "\"\n";
            return kUsageExitStatus;
        }
        std::string name = Squeeze(assignment.substr(0, equals));
        std::u16string value = Utf8ToWide(assignment.substr(equals + 1));
        bool found = false;
        for (Page& page : pages)
            for (ULONG i = 0; i < page.labels.size() && !found; ++i)
                if (Squeeze(page.labels[i]) == name) {
                    page.fields->SetFieldText(i, value.c_str());
                    found = true;
                }
        if (!found) {
            std::cerr << "tshost: the property page has no field \"" << assignment.substr(0, equals) << "\"\n";
            return kUsageExitStatus;
        }
    }
    // Every page is checked before any is applied, so a refusal writes nothing.
    for (Page& page : pages) {
        ULONG refused = 0;
        HRESULT hr = page.fields->Apply(&refused);
        if (FAILED(hr)) {
            std::string label = refused < page.labels.size() ? page.labels[refused] : "";
            std::cerr << host::DescribeFailure(hr, label) << "\n";
            return 1;
        }
    }
    for (const Page& page : pages)
        Show(page);
    if (assignments.empty() && existed)
        return 0;
    // The control's properties go into the bag it was loaded from, so names
    // it does not know (another variant's) stay.
    ComPtr<IPersistPropertyBag> persist;
    placed->Object()->QueryInterface(IPersistPropertyBag::iid, persist.OutVoid());
    HRESULT hr = persist->Save(placed->Bag(), TRUE, TRUE);
    if (FAILED(hr)) {
        std::cerr << host::DescribeFailure(hr, bagFile) << "\n";
        return 1;
    }
    if (!placed->Bag()->WriteFile(bagFile, &error)) {
        std::cerr << "error 0x80004005 (tshost): " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int RunPropertiesCommand(int argc, char** argv)
{
    const cli::ProgramUsage& usage = CommandUsage("properties");
    for (int i = 1; i < argc && i < 3; ++i) {
        if (auto status = usage.Standard(argv[i]))
            return *status;
        if (argv[i][0] == '-')
            return usage.Fail(std::string("unknown option '") + argv[i] + "'");
    }
    if (argc < 3)
        return usage.Fail("give the control's PROGID and its BAGFILE");
    std::vector<std::string> assignments(argv + 3, argv + argc);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = Run(argv[1], argv[2], assignments);
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
