/*
 * Implements the text stream: Open and Create both go through OpenDescriptor, which for reading
 * decodes the whole file into text_ and for writing queues the byte-order mark when the file is
 * empty. Reading members move position_ through that text with Take and TakeLine, which also
 * advance line_. Writing members encode into pending_ through Append. Every interface member runs
 * inside the scripting frame through Call and holds the object lock while it touches state. Close
 * writes what is pending and closes the descriptor.
 */
#include "scripting/TextStream.h"

#include "platform/values/Bstr.h"
#include "platform/values/Variant.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>

namespace scripting {

namespace {

const CoClassDescription TextStreamClass = {
    "TextStream", MakeGuid("{2E11483D-CE36-442F-9A1D-C36C03BE381C}"), nullptr, nullptr, nullptr,
    &ITextStream_Interface, nullptr};

const char* const kSource = "Scripting.TextStream";
// Append flushes once at least this many encoded bytes are pending, so a long write reaches the
// file in blocks instead of all at Close.
constexpr size_t kFlushSize = 64 * 1024;
constexpr std::u16string_view kNewLine = u"\r\n";

template <typename Body>
HRESULT Call(Body&& body) noexcept
{
    // Turns a thrown ScriptingError into the result code and error information for ITextStream
    // under this class's source name.
    return ScriptingCall(ITextStream::iid, kSource, std::forward<Body>(body));
}

// Line ends in a piece of text: LF, CR LF (once) and a lone CR.
LONG LineEndsIn(std::u16string_view text, bool crEndsLine)
{
    LONG ends = 0;
    // With crEndsLine, a CR counts only when no LF follows it within this piece, so "a\r\nb\rc"
    // gives 2; without it only LFs count, and the same text gives 1.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            ++ends;
        else if (text[i] == u'\r' && crEndsLine && (i + 1 == text.size() || text[i + 1] != u'\n'))
            ++ends;
    }
    return ends;
}

} // namespace

const CoClassDescription& TextStream::CoClass() { return TextStreamClass; }

TextStream::~TextStream()
{
    try {
        Flush();
    } catch (...) {
        // Nobody is left to tell; Close is where a failed write is reported.
    }
}

void TextStream::OpenDescriptor(int flags, IoMode mode, TextCoding coding)
{
    // O_CLOEXEC keeps the descriptor out of child processes; mode 0666, less the umask, applies
    // only when O_CREAT makes the file.
    FileHandle file(::open(path_.c_str(), flags | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        ThrowErrno(errno, path_);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        ThrowErrno(errno, path_);
    // Opening a directory read-only succeeds, so a directory is refused here after fstat.
    if (S_ISDIR(info.st_mode))
        throw ScriptingError(ErrorNumber::PermissionDenied);
    // Reading decodes the whole file now, so later reads never touch the descriptor. Writing to a
    // file of size zero (new, truncated or empty) queues the Unicode mark first; appending to a
    // non-empty file adds none.
    if (mode == IoMode::Reading)
        text_ = DecodeText(ReadRest(file.Get(), path_), coding);
    else if (info.st_size == 0)
        pending_ = ByteOrderMark(coding);
    // The state is committed only after every step succeeded, so a failed open leaves the stream
    // closed.
    file_ = std::move(file);
    mode_ = mode;
    coding_ = coding;
    open_ = true;
}

void TextStream::Open(const std::u16string& path, IoMode mode, bool create, TextCoding coding)
{
    path_ = SystemPath(path);
    int flags = create ? O_CREAT : 0;
    switch (mode) {
    case IoMode::Reading: flags |= O_RDONLY; break;
    case IoMode::Writing: flags |= O_WRONLY | O_TRUNC; break;
    case IoMode::Appending: flags |= O_WRONLY | O_APPEND; break;
    }
    OpenDescriptor(flags, mode, coding);
}

void TextStream::Create(const std::u16string& path, bool overwrite, TextCoding coding)
{
    path_ = SystemPath(path);
    OpenDescriptor(O_WRONLY | O_CREAT | O_TRUNC | (overwrite ? 0 : O_EXCL), IoMode::Writing, coding);
}

void TextStream::RequireReading() const
{
    if (!open_ || mode_ != IoMode::Reading)
        throw ScriptingError(ErrorNumber::BadFileMode);
}

void TextStream::RequireWriting() const
{
    if (!open_ || mode_ == IoMode::Reading)
        throw ScriptingError(ErrorNumber::BadFileMode);
}

std::u16string_view TextStream::Take(size_t count)
{
    std::u16string_view rest = std::u16string_view(text_).substr(position_);
    std::u16string_view taken = rest.substr(0, count);
    position_ += taken.size();
    // A CR at the end of the piece ends a line only when no LF follows it.
    bool nextIsLf = position_ < text_.size() && text_[position_] == u'\n';
    // Example: taking "a\r" when "\n" follows adds 0, and the next Take counts that LF.
    line_ += LineEndsIn(taken, true) - (!taken.empty() && taken.back() == u'\r' && nextIsLf ? 1 : 0);
    return taken;
}

std::u16string_view TextStream::TakeLine()
{
    std::u16string_view rest = std::u16string_view(text_).substr(position_);
    // The first CR or LF ends the line; npos means the rest is a last line with no end, and line_
    // stays unchanged.
    size_t end = rest.find_first_of(u"\r\n");
    std::u16string_view line = rest.substr(0, end);
    position_ += line.size();
    if (end != std::u16string_view::npos) {
        bool crLf = rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n';
        position_ += crLf ? 2 : 1;
        ++line_;
    }
    return line;
}

void TextStream::Append(std::u16string_view text)
{
    RequireWriting();
    // line_ counts only the LFs written; WriteLine and WriteBlankLines always add CR LF.
    pending_ += EncodeText(text, coding_);
    line_ += LineEndsIn(text, false);
    if (pending_.size() >= kFlushSize)
        Flush();
}

void TextStream::Flush()
{
    if (pending_.empty() || file_.Get() < 0)
        return;
    std::string bytes;
    // Swapping empties pending_ before the write, so the bytes of a failed write are not written
    // again.
    bytes.swap(pending_);
    WriteAll(file_.Get(), bytes, path_);
}

HRESULT TextStream::get_Line(LONG* line)
{
    return Call([&] {
        ClearOut(line);
        std::lock_guard lock(ObjectLock());
        *line = line_;
    });
}

HRESULT TextStream::get_AtEndOfStream(VARIANT_BOOL* atEnd)
{
    return Call([&] {
        ClearOut(atEnd);
        std::lock_guard lock(ObjectLock());
        RequireReading();
        *atEnd = position_ >= text_.size() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT TextStream::Read(LONG characters, BSTR* text)
{
    return Call([&] {
        ClearOut(text);
        std::lock_guard lock(ObjectLock());
        RequireReading();
        if (characters < 0)
            throw ScriptingError(ErrorNumber::InvalidCall);
        // Reading zero characters at the end returns empty text instead of failing.
        if (position_ >= text_.size() && characters > 0)
            throw ScriptingError(ErrorNumber::InputPastEnd);
        *text = AllocatedText(Take(static_cast<size_t>(characters)));
    });
}

HRESULT TextStream::ReadLine(BSTR* text)
{
    return Call([&] {
        ClearOut(text);
        std::lock_guard lock(ObjectLock());
        RequireReading();
        if (position_ >= text_.size())
            throw ScriptingError(ErrorNumber::InputPastEnd);
        *text = AllocatedText(TakeLine());
    });
}

HRESULT TextStream::ReadAll(BSTR* text)
{
    return Call([&] {
        ClearOut(text);
        std::lock_guard lock(ObjectLock());
        RequireReading();
        if (position_ >= text_.size())
            throw ScriptingError(ErrorNumber::InputPastEnd);
        *text = AllocatedText(Take(text_.size()));
    });
}

HRESULT TextStream::Write(BSTR text)
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        Append(std::u16string_view(text ? text : u"", text ? SysStringLen(text) : 0));
    });
}

HRESULT TextStream::WriteLine(VARIANT text)
{
    return Call([&] {
        std::u16string line;
        // A missing argument writes only the line end; any other value is converted to text, and a
        // failed conversion reports TypeMismatch.
        if (!IsMissing(text)) {
            Variant converted;
            if (FAILED(VariantChangeType(&converted, &text, 0, VT_BSTR)))
                throw ScriptingError(ErrorNumber::TypeMismatch);
            if (converted.bstrVal)
                line.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
        }
        line.append(kNewLine);
        std::lock_guard lock(ObjectLock());
        Append(line);
    });
}

HRESULT TextStream::WriteBlankLines(LONG lines)
{
    return Call([&] {
        // A negative count is rejected before the mode check; zero writes nothing but still needs
        // a writing stream.
        if (lines < 0)
            throw ScriptingError(ErrorNumber::InvalidCall);
        std::lock_guard lock(ObjectLock());
        RequireWriting();
        for (LONG i = 0; i < lines; ++i)
            Append(kNewLine);
    });
}

HRESULT TextStream::Skip(LONG characters)
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        RequireReading();
        if (characters < 0)
            throw ScriptingError(ErrorNumber::InvalidCall);
        if (position_ >= text_.size() && characters > 0)
            throw ScriptingError(ErrorNumber::InputPastEnd);
        Take(static_cast<size_t>(characters));
    });
}

HRESULT TextStream::SkipLine()
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        RequireReading();
        if (position_ >= text_.size())
            throw ScriptingError(ErrorNumber::InputPastEnd);
        TakeLine();
    });
}

HRESULT TextStream::Close()
{
    return Call([&] {
        std::lock_guard lock(ObjectLock());
        if (!open_)
            return;
        open_ = false;
        std::u16string().swap(text_);
        std::string bytes;
        bytes.swap(pending_);
        // open_ is already false, so even if this write or the close throws, the stream counts as
        // closed.
        if (!bytes.empty())
            WriteAll(file_.Get(), bytes, path_);
        // A nonzero result from closing the descriptor is reported like any other file error.
        if (int error = file_.Close())
            ThrowErrno(error, path_);
    });
}

} // namespace scripting
