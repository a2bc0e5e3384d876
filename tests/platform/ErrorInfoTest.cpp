/*
 * Tests the error object made by CreateErrorInfo and the per-thread error record handled by
 * SetErrorInfo and GetErrorInfo. The object keeps what its ICreateErrorInfo side sets and returns
 * it through IErrorInfo. The thread record is handed over by one GetErrorInfo and then left empty,
 * and replacing or clearing it releases the old object. MakeError and DescriptionOf build and read
 * small error objects, and the record tests start with ClearThreadError because the gtest main
 * thread keeps its record from one test to the next.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
// Used only as a non-null GUID that can be stored and then recognised when read back.
constexpr GUID kInterface = MakeGuid("{FBC51FDB-8C47-481B-8563-7ACD2CA3320C}");

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
// return void.
ComPtr<IErrorInfo> MakeError(const char16_t* description)
{
    ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(S_OK, CreateErrorInfo(create.Out()));
    // SetDescription takes a non-const LPOLESTR, so the literal's const is cast away.
    create->SetDescription(const_cast<LPOLESTR>(description));
    return create.As<IErrorInfo>();
}

std::u16string DescriptionOf(IErrorInfo* info)
{
    BStr text;
    EXPECT_EQ(S_OK, info->GetDescription(text.Out()));
    return std::u16string(text.View());
}

// Clears the thread's record so tests do not see each other's.
void ClearThreadError() { SetErrorInfo(0, nullptr); }
} // namespace

TEST(ErrorObject, KeepsWhatWasSetAndAnswersBothInterfaces)
{
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(create.Out()));
    ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
    ASSERT_TRUE(info);

    // Nothing set yet: null texts, a null GUID, context 0.
    BStr text;
    EXPECT_EQ(S_OK, info->GetSource(text.Out()));
    EXPECT_TRUE(text.IsNull());
    // Starting from a non-null value lets the next check show that GetGUID really wrote GUID_NULL.
    GUID guid = kInterface;
    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_EQ(GUID_NULL, guid);

    EXPECT_EQ(S_OK, create->SetGUID(kInterface));
    EXPECT_EQ(S_OK, create->SetSource(const_cast<LPOLESTR>(u"TessalyLib.TsUser.1")));
    // An empty description, which is checked later to read back as an empty text rather than a
    // null one.
    EXPECT_EQ(S_OK, create->SetDescription(const_cast<LPOLESTR>(u"")));
    EXPECT_EQ(S_OK, create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm")));
    EXPECT_EQ(S_OK, create->SetHelpContext(17));

    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_EQ(kInterface, guid);
    EXPECT_EQ(S_OK, info->GetSource(text.Out()));
    EXPECT_EQ(u"TessalyLib.TsUser.1", text.View());
    EXPECT_EQ(S_OK, info->GetDescription(text.Out()));
    EXPECT_FALSE(text.IsNull()); // set to empty: an empty text, not none
    EXPECT_EQ(0u, text.Length());
    EXPECT_EQ(S_OK, info->GetHelpFile(text.Out()));
    EXPECT_EQ(u"help.chm", text.View());
    DWORD context = 0;
    EXPECT_EQ(S_OK, info->GetHelpContext(&context));
    EXPECT_EQ(17u, context);

    // Passing null puts the source back to the null text it had before anything was set.
    EXPECT_EQ(S_OK, create->SetSource(nullptr));
    EXPECT_EQ(S_OK, info->GetSource(text.Out()));
    EXPECT_TRUE(text.IsNull());

    // One identity, and nothing else answered.
    ComPtr<IUnknown> a = create.As<IUnknown>(), b = info.As<IUnknown>();
    // Both interfaces yield the same IUnknown pointer, which is COM's test that they belong to one
    // object.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_FALSE(info.As<IDispatch>());
    EXPECT_EQ(E_INVALIDARG, info->GetDescription(nullptr));
    EXPECT_EQ(E_INVALIDARG, info->GetGUID(nullptr));
    EXPECT_EQ(E_INVALIDARG, CreateErrorInfo(nullptr));
}

TEST(ThreadErrorInfo, GetHandsTheRecordOverOnce)
{
    ClearThreadError();
    ComPtr<IErrorInfo> info = MakeError(u"first");
    ASSERT_EQ(S_OK, SetErrorInfo(0, info.Get()));

    ComPtr<IErrorInfo> taken;
    // The first read takes the record; the second finds the slot empty, returns S_FALSE and sets
    // the output to null.
    ASSERT_EQ(S_OK, GetErrorInfo(0, taken.Out()));
    EXPECT_EQ(info.Get(), taken.Get());
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, taken.Out()));
    EXPECT_FALSE(taken);

    // A new record replaces (and releases) the old one; null clears it.
    SetErrorInfo(0, info.Get());
    ComPtr<IErrorInfo> second = MakeError(u"second");
    SetErrorInfo(0, second.Get());
    // AddRef followed by Release returns the live count. A count of 1 means the slot let go of
    // info when second replaced it.
    info.Get()->AddRef();
    EXPECT_EQ(1u, info.Get()->Release()); // only our own reference is left
    ASSERT_EQ(S_OK, GetErrorInfo(0, taken.Out()));
    EXPECT_EQ(u"second", DescriptionOf(taken.Get()));
    // The slot is filled again so that clearing it with null shows up in the S_FALSE that follows.
    SetErrorInfo(0, second.Get());
    EXPECT_EQ(S_OK, SetErrorInfo(0, nullptr));
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, taken.Out()));

    EXPECT_EQ(E_INVALIDARG, GetErrorInfo(0, nullptr));
    // The reserved first argument must be 0; any other value is refused.
    EXPECT_EQ(E_INVALIDARG, SetErrorInfo(1, second.Get()));
    EXPECT_EQ(E_INVALIDARG, GetErrorInfo(1, taken.Out()));
}

TEST(ThreadErrorInfo, EachThreadHasItsOwnRecordFreedWhenTheThreadEnds)
{
    ClearThreadError();
    ComPtr<IErrorInfo> mine = MakeError(u"main");
    SetErrorInfo(0, mine.Get());

    ComPtr<IErrorInfo> leftBehind = MakeError(u"left behind");
    std::thread([&] {
        ComPtr<IErrorInfo> none;
        // A new thread's record starts empty, whatever the main thread has set.
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, none.Out())); // the main thread's record is not seen here
        SetErrorInfo(0, leftBehind.Get());                // never taken: released at thread exit
    }).join();
    // A count of 1 after the join shows that the record the thread never took was released when
    // the thread exited.
    leftBehind.Get()->AddRef();
    EXPECT_EQ(1u, leftBehind.Get()->Release());

    // Several threads at once, each reading back only what it set.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Gives names "thread 0" to "thread 3" by adding t to the character '0'.
            std::u16string name = u"thread " + std::u16string(1, static_cast<char16_t>(u'0' + t));
            for (int i = 0; i < 500; ++i) {
                // The temporary ComPtr goes away at the end of this statement, so the record
                // survives only through the slot's own reference.
                SetErrorInfo(0, MakeError(name.c_str()).Get());
                ComPtr<IErrorInfo> got;
                ASSERT_EQ(S_OK, GetErrorInfo(0, got.Out()));
                ASSERT_EQ(name, DescriptionOf(got.Get()));
            }
        });
    for (auto& thread : threads)
        thread.join();

    ComPtr<IErrorInfo> got;
    // The main thread's record, set before any other thread ran, is still there and still its own.
    ASSERT_EQ(S_OK, GetErrorInfo(0, got.Out()));
    EXPECT_EQ(u"main", DescriptionOf(got.Get()));
}
