// A text file opened by the file-system object. A stream for reading holds
// the file's text from the moment it was opened; one for writing or
// appending collects what is written and hands it to the file in blocks, the
// rest at Close (or when the last reference goes).
#pragma once

#include "platform/com/ComObject.h"
#include "scripting/FileAccess.h"
#include "scripting/TextCoding.h"
#include "typelib/TsScripting.h"

#include <string>

namespace scripting {

enum class IoMode : LONG { Reading = 1, Writing = 2, Appending = 8 };

class TextStream final : public DispatchObject<TextStream, ITextStream> {
public:
    static const CoClassDescription& CoClass();
    ~TextStream();

    // Opens `path` (`create`: a missing file is made). Writing empties the
    // file; a new or empty Unicode file starts with the byte-order mark.
    void Open(const std::u16string& path, IoMode mode, bool create, TextCoding coding);
    // Makes a new file (or empties an existing one when `overwrite`).
    void Create(const std::u16string& path, bool overwrite, TextCoding coding);

    HRESULT get_Line(LONG* line) override;
    HRESULT get_AtEndOfStream(VARIANT_BOOL* atEnd) override;
    HRESULT Read(LONG characters, BSTR* text) override;
    HRESULT ReadLine(BSTR* text) override;
    HRESULT ReadAll(BSTR* text) override;
    HRESULT Write(BSTR text) override;
    HRESULT WriteLine(VARIANT text) override;
    HRESULT WriteBlankLines(LONG lines) override;
    HRESULT Skip(LONG characters) override;
    HRESULT SkipLine() override;
    HRESULT Close() override;

private:
    void OpenDescriptor(int flags, IoMode mode, TextCoding coding);
    void RequireReading() const;
    void RequireWriting() const;
    // Takes up to `count` characters, counting the lines they end.
    std::u16string_view Take(size_t count);
    // The rest of the current line, moving past its end (LF, CR LF or CR).
    std::u16string_view TakeLine();
    void Append(std::u16string_view text);
    void Flush();

    std::string path_;
    FileHandle file_;
    IoMode mode_ = IoMode::Reading;
    TextCoding coding_ = TextCoding::Ansi;
    bool open_ = false;
    std::u16string text_; // reading: the whole text
    size_t position_ = 0;
    std::string pending_; // writing: encoded bytes not yet in the file
    LONG line_ = 1;
};

} // namespace scripting
