// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the bench window and of its panels, as the technician sees them.
#pragma once

namespace bench_texts {

inline constexpr const char* kWindowCaption = "Стенд";
inline constexpr const char* kMenuBench = "Стенд";
inline constexpr const char* kVerifyAll = "Поверка всех";
inline constexpr const char* kMeters = "Приборов:";
inline constexpr const char* kPort = "Порт:";
inline constexpr const char* kNoPort = "—";
inline constexpr const char* kPortAbsent = " (не подключён)";
inline constexpr const char* kMeter = "Прибор ";  // a panel without a port: "Прибор 3"
inline constexpr const char* kSerialUnknown = "№ —";
inline constexpr const char* kSerialPrefix = "№ ";
inline constexpr const char* kStageLink = "Связь";
inline constexpr const char* kStageZero = "Временной нуль";
inline constexpr const char* kStageTime = "Время";
inline constexpr const char* kTimeLeft = "осталось ";
inline constexpr const char* kMinutes = " мин ";
inline constexpr const char* kSeconds = " с";
inline constexpr const char* kIdle = "ожидание";
inline constexpr const char* kConclusion = "Заключение: ";
// The panel's button for the zero-time error measured again after "Коррекция".
inline constexpr const char* kRecheck = "Повторно";
// Closing the window (close box, Alt+F4) while a run or a write goes on asks first.
inline constexpr const char* kCloseDuringRun =
    "Идёт поверка. Прервать поверки и закрыть окно «Стенд»?";
inline constexpr const char* kCloseDuringWrite =
    "Идёт запись в прибор. Закрыть окно «Стенд», как только она закончится?";
// "Отмена" is carried out by the session's next tick, which may come only after a launch's
// pauses (about 5 s): the panel says at once that it was taken.
inline constexpr const char* kCancelTaken = "Отмена принята: поверка завершается…";

}  // namespace bench_texts
