// Which build of the reader control this is. The Dextine build knows both
// reader families; the legacy build (TS_OMR_LEGACY) knows only the
// lead-in framed one, with no reader types, translation, threshold or
// reply waiter.
#pragma once

#ifdef TS_OMR_LEGACY
inline constexpr bool kLegacyControl = true;
#else
inline constexpr bool kLegacyControl = false;
#endif

// OMRTypeEnum values.
enum ReaderType : int { kReaderUnknown = 0, kReaderPellora = 1, kReaderTessaly = 2 };
