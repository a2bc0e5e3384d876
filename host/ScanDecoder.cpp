/*
 * Puts two registered form components behind SheetDecoder. The defined form is created once,
 * loaded with the definition text, and then given each sheet's data with a column count; its
 * result text is split into named fields. The fixed 25-answer form is loaded with each sheet's
 * data and then asked for four properties and 25 answers. Every call is made by name through late
 * binding. Guarded turns a failing sheet into that sheet's error, while a failure while creating
 * or loading a decoder reaches the caller.
 */
#include "host/ScanDecoder.h"

#include "host/script/Builtins.h"
#include "host/script/LateBinding.h"
#include "host/script/ScriptError.h"
#include "platform/values/CodePage.h"
#include "platform/values/TextCase.h"
#include "platform/values/Variant.h"

#include <exception>
#include <string>

namespace scan {

namespace {

constexpr std::u16string_view kFormProgId = u"Tsscannerlib.TsScannerForm.1";
constexpr std::u16string_view kFixed25ProgId = u"TsScannerLib.TsScannerForm25S.1";
constexpr int kFixed25Answers = 25;

ComPtr<IDispatch> Create(std::u16string_view progId)
{
    Variant object = script::CreateObjectByName(progId);
    return ComPtr<IDispatch>(object.pdispVal); // adds its own reference
}

// The text of a returned value: strings as they are, anything else through
// the platform's conversion (the score is a long).
std::string TextOf(const Variant& value)
{
    // The length comes from SysStringLen, so the whole string is taken rather than stopping at an
    // embedded null.
    if (value.vt == VT_BSTR)
        return WideToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    Variant text;
    // A value that cannot be turned into text gives an empty field instead of failing the sheet; a
    // long score such as 17 becomes "17".
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return {};
    return WideToUtf8(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal)));
}

// Runs one sheet's calls; any failure becomes the sheet's error.
template <class Body>
SheetOutcome Guarded(Body&& body)
{
    SheetOutcome outcome;
    try {
        body(outcome.fields);
    } catch (const script::ScriptError& e) {
        // The outcome is reset so fields gathered before the failure are dropped.
        outcome = {};
        outcome.failed = true;
        outcome.error = WideToUtf8(e.Description());
    } catch (const std::exception& e) {
        outcome = {};
        outcome.failed = true;
        outcome.error = e.what();
    }
    return outcome;
}

class FormDecoder final : public SheetDecoder {
public:
    // The definition is loaded in the constructor, so a definition the component rejects throws
    // out of MakeFormDecoder and no decoder is made.
    FormDecoder(std::string_view definition, int columns) : form_(Create(kFormProgId)), columns_(columns)
    {
        script::Arguments args{Variant::FromString(AnsiToWide(definition))};
        script::InvokeGet(form_.Get(), u"InitFromFormDefinition", args);
    }

    SheetOutcome Decode(std::string_view data) override
    {
        return Guarded([&](std::vector<Field>& fields) {
            script::Arguments args{Variant::FromString(AnsiToWide(data)), Variant::FromLong(columns_)};
            Variant result = script::InvokeGet(form_.Get(), u"ProcessScannerData", args);
            // A non-string result is thrown so that Guarded records it as this sheet's error.
            if (result.vt != VT_BSTR)
                throw std::runtime_error("the form returned no result text");
            fields = SplitResultText(std::u16string_view(result.bstrVal, SysStringLen(result.bstrVal)));
        });
    }

private:
    ComPtr<IDispatch> form_;
    int columns_;
};

class Fixed25Decoder final : public SheetDecoder {
public:
    Fixed25Decoder() : form_(Create(kFixed25ProgId)), names_(Fixed25FieldNames()) {}

    SheetOutcome Decode(std::string_view data) override
    {
        return Guarded([&](std::vector<Field>& fields) {
            script::Arguments args{Variant::FromString(AnsiToWide(data))};
            script::InvokeGet(form_.Get(), u"InitFromScannerData", args);
            // This order must match the first four names from Fixed25FieldNames, because n walks
            // names_ in step with these calls.
            static constexpr std::u16string_view kProperties[] = {u"StudentId", u"QuizId", u"QuizVersion",
                                                                  u"SubjectiveScore"};
            size_t n = 0;
            for (std::u16string_view property : kProperties) {
                script::Arguments none;
                fields.push_back({names_[n++], TextOf(script::InvokeGet(form_.Get(), property, none))});
            }
            // Answers are fetched one by one by index, 1 through 25, and matched with the names A1
            // to A25.
            for (int k = 1; k <= kFixed25Answers; ++k) {
                script::Arguments index{Variant::FromLong(k)};
                fields.push_back({names_[n++], TextOf(script::InvokeGet(form_.Get(), u"Answer", index))});
            }
        });
    }

private:
    ComPtr<IDispatch> form_;
    std::vector<std::string> names_;
};

} // namespace

// Splits at '&', then splits each piece at its last '=', so "x=y=z" gives key "x=y". Pieces that
// are empty or have no '=' are skipped. The condition <= also visits the empty piece after a
// trailing '&'. Keys match ignoring ASCII case, and a repeated key replaces the earlier value
// while keeping the first position and spelling: "a=1&B=2&A=3" gives a=3, B=2.
std::vector<Field> SplitResultText(std::u16string_view result)
{
    std::vector<std::u16string> keys;
    std::vector<Field> fields;
    size_t start = 0;
    while (start <= result.size()) {
        size_t end = result.find(u'&', start);
        if (end == std::u16string_view::npos)
            end = result.size();
        std::u16string_view piece = result.substr(start, end - start);
        start = end + 1;
        size_t equals = piece.rfind(u'=');
        if (piece.empty() || equals == std::u16string_view::npos)
            continue;
        std::u16string_view key = piece.substr(0, equals);
        std::string value = WideToUtf8(piece.substr(equals + 1));
        size_t i = 0;
        // A linear search, which keeps fields in first-seen order.
        while (i < keys.size() && !EqualsAsciiNoCase(keys[i], key))
            ++i;
        if (i < keys.size()) {
            fields[i].value = std::move(value);
        } else {
            keys.emplace_back(key);
            fields.push_back({WideToUtf8(key), std::move(value)});
        }
    }
    return fields;
}

std::unique_ptr<SheetDecoder> MakeFormDecoder(std::string_view definition, int columns)
{
    return std::make_unique<FormDecoder>(definition, columns);
}

std::unique_ptr<SheetDecoder> MakeFixed25Decoder() { return std::make_unique<Fixed25Decoder>(); }

// Gives 29 names: four properties, then A1 to A25.
std::vector<std::string> Fixed25FieldNames()
{
    std::vector<std::string> names{"StudentId", "QuizId", "QuizVersion", "SubjectiveScore"};
    for (int k = 1; k <= kFixed25Answers; ++k)
        names.push_back("A" + std::to_string(k));
    return names;
}

} // namespace scan
