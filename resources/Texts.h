// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows, exactly as the technician sees it (leading and trailing spaces
// are part of the texts).
#pragma once

#include <string>

namespace texts {

// Verdict and result lines begin with 55 repetitions of ". ".
inline std::string Leader() {
  std::string leader;
  for (int i = 0; i < 55; ++i) leader += ". ";
  return leader;
}

// Captions.
inline constexpr const char* kFormCaption = "ZR-100 поверка";
inline constexpr const char* kGroupDeviceData = "Данные прибора";
inline constexpr const char* kGroupStages = "Этапы поверки";
inline constexpr const char* kCheckLink = "Проверка связи";
inline constexpr const char* kCheckZero = "Определение погрешности временного нуля";
inline constexpr const char* kCheckTime = "Определение погрешности измерения времени";
inline constexpr const char* kButtonVerify = "Поверка";
inline constexpr const char* kButtonCancel = "Отмена";
inline constexpr const char* kGroupOperation = "Выполняемая операция";
inline constexpr const char* kGroupCorrection = "Коррекция временного нуля";
inline constexpr const char* kButtonCorrect = "Коррекция";
inline constexpr const char* kCheckExtended = "Расширенный диапазон";
inline constexpr const char* kGroupPulse = "Вес выходного импульса, л.";
inline constexpr const char* kButtonWrite = "Запись";
inline constexpr const char* kMenuPort = "Порт";
inline constexpr const char* kMenuHelp = "Помощь";
inline constexpr const char* kMenuRecords = "Журнал";
inline constexpr const char* kMenuJournal = "Журнал поверок";
inline constexpr const char* kMenuLastProtocol = "Протокол последней поверки";
inline constexpr const char* kMenuSettings = "Настройки";
// Our own: measures the zero-time error again after "Коррекция" (the zero-time stage alone), so
// that the record holds the result after the adjustment.
inline constexpr const char* kMenuRecheck = "Повторное измерение временного нуля";

// Label1.
inline constexpr const char* kLabelNoData = "          Нет данных      ";
inline constexpr const char* kLabelNeeded = "Коррекция необходима      ";
inline constexpr const char* kLabelNotNeeded = "Коррекция не нужна       ";
inline constexpr const char* kLabelImpossible = "Коррекция невозможна      ";
inline constexpr const char* kLabelDone = "Коррекция произведена     ";

// Status bar.
inline constexpr const char* kStatusConnect = " Соединение";
inline constexpr const char* kStatusDisconnect = " Разъединение";
inline constexpr const char* kStatusCancelled = " Поверка прервана ";
inline constexpr const char* kStatusImpossible = " Коррекция невозможна ";
inline constexpr const char* kStatusWaitInterval = " Ожидание начала интервала измерения времени";
inline constexpr const char* kStatusMeasuring = " Измерение времени";

// Operations list.
inline constexpr const char* kStepLinkCheck =
    "Проверка связи прибора с ПЭВМ . . . . . . . . . . . . . . . . . . . .";
inline constexpr const char* kStepZeroStage =
    "Определение погрешности временного нуля . . . . . . ";
inline constexpr const char* kStepTimeStage =
    "Определение погрешности измерения времени . . . . . . . . . . . . . .";
inline constexpr const char* kLinkEstablished = "связь установлена";
inline constexpr const char* kLinkAbsent = "связь отсутствует";
inline constexpr const char* kErrorIs = "погрешность= ";
inline constexpr const char* kErrorAcceptable = "погрешность допустима";
inline constexpr const char* kErrorExceeds = "погрешность превышает допустимую";
inline constexpr const char* kNanoseconds = " нс";
inline constexpr const char* kPercent = " %";
inline constexpr const char* kCancelled = "Поверка прервана";
inline constexpr const char* kCorrectionWritten = "Произведена коррекция временного нуля";
// Our own: a zero-time stage that received no frame has no result.
inline constexpr const char* kNoFrames = "данные от прибора не получены";
// Our own: "Коррекция" on a port that could not be opened writes nothing.
inline constexpr const char* kCorrectionNotWritten =
    "Коррекция временного нуля не произведена: порт не открыт";
// Our own: a zero-time stage that took fewer frames than its ticks has no result; the mean of
// what came is shown for information: "... получено кадров 57 из 121",
// "... среднее по полученным кадрам= 0,42 нс, для сведения".
inline constexpr const char* kFramesMissing = "данные от прибора неполные: получено кадров ";
inline constexpr const char* kOf = " из ";
inline constexpr const char* kPartialMean = "среднее по полученным кадрам= ";
inline constexpr const char* kForInformation = ", для сведения";
// Our own: a stage whose port cannot be opened, or whose device went away, ends at once.
inline constexpr const char* kPortNotOpen = "порт не открыт";
// Our own, beside "связь отсутствует" on the bench and in the records: why the link is absent.
inline constexpr const char* kMeterSilent = "прибор не отвечает";
inline constexpr const char* kMeterWrongAnswer = "прибор отвечает неверно";
inline constexpr const char* kLinkLost = "связь с прибором потеряна";
inline constexpr const char* kCorrectionLinkLost =
    "Коррекция временного нуля не произведена: связь с прибором потеряна";
inline constexpr const char* kPulseWeightNotWritten =
    "Запись веса выходного импульса не произведена: порт не открыт";
inline constexpr const char* kPulseWeightLinkLost =
    "Запись веса выходного импульса не произведена: связь с прибором потеряна";
// Our own: the link check's verdict when a read of the meter's data got no whole answer within
// its 100 ms (nothing, or not all of it), or an answer that did not echo its request.
inline constexpr const char* kAnswerMissing = "ответ прибора не получен";
inline constexpr const char* kAnswerGarbled = "ответ прибора искажён";
// Our own: closing the window (close box, Alt+F4) while a run or a write goes on asks first.
inline constexpr const char* kCloseDuringRun = "Идёт поверка. Прервать её и закрыть программу?";
inline constexpr const char* kCloseDuringWrite =
    "Идёт запись в прибор. Закрыть программу, как только она закончится?";
// ListBox3 line 0 and the only line after a failed link check.
inline constexpr const char* kNoPulseWeight = "---------";

// Device data list.
inline constexpr const char* kDeviceNumber = "Прибор № ";
inline constexpr const char* kDn = "Ду ";
inline constexpr const char* kWithoutDisplay = ", без ЖКИ";
inline constexpr const char* kWithDisplay = ", с ЖКИ";
inline constexpr const char* kPulseOutput = ", с импульсным выходом.";
inline constexpr const char* kRs485 = ", с интерфейсом RS485.";
inline constexpr const char* kProductionDate = "Дата производства ";
inline constexpr const char* kYearSuffix = " г.";
inline constexpr const char* kNoProductionDate = "Дата производства не установлена";
inline constexpr const char* kWeightCoefficient = "Весовой коэффициент ";
inline constexpr const char* kVolume = "Прошедший объем ";
inline constexpr const char* kLitres = " л.";
inline constexpr const char* kOperatingTime = "Наработка ";
inline constexpr const char* kHours = " ч.";

}  // namespace texts
