// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/RecordText.h"

#include <cstdio>
#include <sstream>

#include "link/MeterMemory.h"

namespace records {

namespace {

using verification::VerdictName;

// A number with the decimal comma of the protocol.
std::string Number(double value, int decimals) {
  // Works for either sign: Number(-0.5, 3) gives "-0,500". snprintf cuts a result too long for the
  // buffer and still ends it with a zero byte.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// Rounds once, to whole hundredths, and only then splits into fields, so a carry runs through all
// of them: 59.996 becomes 6000 hundredths and prints "00:01:00,00", not a minute with 60 seconds.
// The hours are not wrapped at 24.
std::string Clock(double seconds) {
  const long hundredths = static_cast<long>(seconds * 100 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld,%02ld", hundredths / 360000,
                hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
  return text;
}

std::string YesNo(bool value) {
  return value ? "да" : "нет";
}

// Names only the conditions that were given, each with one decimal: 20.5 °C and 60 % without a
// pressure give "температура 20,5 °C, влажность 60,0 %". The separator depends on the text so far,
// so any of the three may be the first.
std::string ConditionsText(const records::Conditions& c) {
  std::string text;
  auto add = [&text](const char* name, const std::optional<double>& v, const char* unit) {
    if (!v) return;
    text += std::string(text.empty() ? "" : ", ") + name + " " + Number(*v, 1) + " " + unit;
  };
  add("температура", c.temperature_c, "°C");
  add("давление", c.pressure_kpa, "кПа");
  add("влажность", c.humidity_percent, "%");
  return text.empty() ? "не указаны" : text;
}

std::string OrUnset(const std::string& text) {
  return text.empty() ? "не указано" : text;
}

}  // namespace

// The sign is printed apart from the magnitude because the hours alone can lose it: an offset of
// -1800 s has 0 whole hours and must still read "-00:30".
std::string IsoText(const Stamp& stamp) {
  const int offset = stamp.offset_s < 0 ? -stamp.offset_s : stamp.offset_s;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", stamp.offset_s < 0 ? '-' : '+', offset / 3600,
                offset % 3600 / 60);
  return stamp.Local() + zone;
}

// The column order is repeated by hand in ListLine; change the two together.
std::string ListHeader() {
  return "id\tstart\tserial\tlink\tzero\ttime\tresult";
}

std::string ListLine(const Summary& s) {
  return std::to_string(s.id) + "\t" + IsoText(s.started) + "\t" +
         (s.serial ? std::to_string(*s.serial) : "-") + "\t" + VerdictName(s.link) + "\t" +
         VerdictName(s.zero) + "\t" + VerdictName(s.time) + "\t" + OverallName(s.overall);
}

// Sections follow a fixed order, and each prints its details only when the flag or data behind
// them is there, so a record of a run just started gives a shorter but complete text.
std::string DetailText(const Record& r) {
  const verification::VerificationRecord& v = r.result;
  std::ostringstream o;
  o << "Запись " << r.id << ", версия " << r.version << "\n";
  if (r.previous_id) o << "Заменяет запись " << *r.previous_id << ": " << OrUnset(r.reason) << "\n";
  if (r.next_id) o << "Заменена записью " << *r.next_id << "\n";
  o << "Итог: " << OverallText(r.overall()) << "\n";
  // A run in progress has no number to show yet. Once it has ended, an empty protocol_number means
  // that the record's id serves as the number.
  if (r.state == State::InProgress)
    o << "Номер протокола: — (поверка идёт)\n";
  else if (r.protocol_number.empty())
    o << "Номер протокола: " << r.id << " (по номеру записи)\n";
  else
    o << "Номер протокола: " << r.protocol_number << "\n";
  o << "Контрольная сумма: " << (r.hash.empty() ? "не вычислена" : r.hash) << "\n";
  o << "Утверждена: ";
  if (r.approval)
    o << r.approval->name << ", " << r.approval->at.Display() << " (пользователь "
      << r.approval->user << ")\n";
  else
    o << "нет\n";
  o << "Начало: " << r.started.Display() << "\n";
  o << "Окончание: " << (r.ended ? r.ended->Display() : "—") << "\n";
  o << "Порт: COM" << v.port << " (" << r.place.device_path << ")\n";
  o << "Программа: zrpov " << r.place.program_version << ", компьютер " << r.place.host << "\n";

  const LabData& lab = r.lab;
  o << "Организация: " << OrUnset(lab.organisation) << "\n";
  o << "Поверитель: " << OrUnset(lab.verifier);
  if (!r.place.user.empty()) o << " (пользователь " << r.place.user << ")";
  o << "\n";
  o << "Владелец СИ: " << OrUnset(lab.owner) << "\n";
  o << "Вид поверки: " << OrUnset(KindText(lab.kind)) << "\n";
  o << "Методика поверки: " << OrUnset(lab.methodology) << "\n";
  // Means come in two forms: plain texts joined on this line by "; ", and structured entries on a
  // line each below. "не указаны" appears only when both lists are empty.
  o << "Средства поверки:";
  for (std::size_t i = 0; i < lab.means.size(); ++i) o << (i == 0 ? " " : "; ") << lab.means[i];
  o << (lab.means.empty() && lab.means_entries.empty() ? " не указаны\n" : "\n");
  for (const MeansEntry& e : lab.means_entries) {
    o << "  " << MeansEntryText(e);
    // Validity is judged on the local day the run started, not today, so the remark does not
    // depend on when the text is made.
    if (Expired(e, r.started.LocalDay())) o << " (срок действия истёк)";
    o << "\n";
  }
  if (lab.pc_clock) o << kPcClock << ": " << PcClockText(*lab.pc_clock) << "\n";
  o << "Условия поверки: " << ConditionsText(lab.conditions) << "\n";

  o << "Данные прибора:";
  // Without a readout the fields of v.device are not printed at all; the reason stands in their
  // place when a fault was noted.
  if (!v.device_read) {
    o << " не прочитаны";
    if (v.readout_fault != verification::ReadoutFault::kNone) o << ": " << NotReadText(v);
    o << "\n";
  } else {
    o << "\n";
    for (const std::string& line : DeviceDataLines(v.device)) o << "  " << line << "\n";
    o << "  Байты:";
    for (std::uint8_t b : v.device.Raw) {
      // Exactly a space, two hex digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", b);
      o << hex;
    }
    o << "\n";
  }
  o << "Проверка связи: " << VerdictText(v.link);
  if (v.link_fault != verification::LinkFault::None)
    o << " (" << verification::LinkFaultText(v.link_fault) << ")";
  o << "\n";

  const verification::ZeroTimeResult& z = v.zero;
  o << "Погрешность временного нуля: "
    << (v.zero_stage_chosen ? VerdictText(z.verdict) : "этап не выбран") << "\n";
  // The verdict above is printed in every case; the figures need at least one tick or one frame
  // difference.
  if (z.ticks > 0 || !z.differences.empty()) {
    // The conversion to int makes the value print as a number even if its type is as narrow as a
    // character.
    o << "  Коррекция прочитана: " << int{z.correction_read} << "\n";
    o << "  Кадров: " << z.differences.size() << ", тактов: " << z.ticks << ", сумма: " << z.sum
      << "\n";
    // Error, range and proposed correction are results of the evaluation, so they are left out for
    // a measurement that has raw counts only.
    if (z.evaluated) {
      o << "  Погрешность: " << Number(z.error_ns, 3) << " нс (допуск ±1 нс)\n";
      o << "  Расширенный диапазон: " << YesNo(z.extended_range) << "\n";
      o << "  Коррекция предложена: " << Number(z.proposed_value, 3)
        << (z.correction_possible ? "" : " (невозможна)") << ", код " << z.correction_proposed
        << "\n";
    }
    o << "  Коррекция записана: " << YesNo(z.correction_written)
      << (z.CorrectionUnchanged() ? " (коррекция не изменила значение)" : "") << "\n";
    o << "  Разности кадров:";
    for (std::int32_t d : z.differences) o << " " << d;
    o << "\n";
  }
  // Does not depend on the figures above: the repeated measurement is printed whenever the record
  // holds one, with its own verdict.
  if (v.zero_after) {
    const verification::ZeroTimeResult& a = *v.zero_after;
    o << "Погрешность временного нуля после коррекции: " << VerdictText(a.verdict) << "\n";
    o << "  Кадров: " << a.differences.size() << ", тактов: " << a.ticks << ", сумма: " << a.sum
      << "\n";
    if (a.evaluated) o << "  Погрешность: " << Number(a.error_ns, 3) << " нс (допуск ±1 нс)\n";
  }

  const verification::TimeResult& t = v.time;
  o << "Погрешность измерения времени: "
    << (v.time_stage_chosen ? VerdictText(t.verdict) : "этап не выбран") << "\n";
  // The counter and frame lines need frames; the interval and the error also need the evaluation,
  // so a run cut short still lists its frames.
  if (!t.frames.empty()) {
    o << "  Изменений счётчика: " << t.counter_changes << "\n";
    if (t.evaluated) {
      o << "  Интервал: " << Clock(t.interval_start) << " – " << Clock(t.interval_end) << ", "
        << Number(t.elapsed, 2) << " с" << (t.monotonic_used ? " (по монотонным часам)" : "")
        << "\n";
      o << "  Погрешность: " << Number(t.error_percent, 3) << " % (допуск ±1 %)\n";
    }
    // One line per counter value: the frames that carried it, by the PC clock.
    o << "  Кадры счётчика (значение: кадров, часы ПК первого – последнего):\n";
    // Here i is the first and j the last frame of a stretch with one counter value. Counters 5, 5,
    // 5, 6 give i = 0, j = 2 (3 frames), then i = j = 3 (1 frame). Only neighbouring frames are
    // joined: a value that returns later gets a second line. As j is never below i, each pass
    // moves on by at least one frame.
    for (std::size_t i = 0; i < t.frames.size();) {
      std::size_t j = i;
      while (j + 1 < t.frames.size() && t.frames[j + 1].counter == t.frames[i].counter) ++j;
      o << "    " << t.frames[i].counter << ": " << j - i + 1 << ", " << Clock(t.frames[i].clock)
        << " – " << Clock(t.frames[j].clock) << "\n";
      i = j + 1;
    }
  }
  if (v.pulse_weight_written) {
    // The stored value is a row index into the list for this meter's DnIndex. An index outside
    // that list is shown as a bare row number instead of being used to read the list.
    const std::vector<std::string> items = PulseWeightItems(v.device.DnIndex);
    const int i = *v.pulse_weight_written;
    o << "Вес выходного импульса записан: "
      << (i >= 0 && i < static_cast<int>(items.size()) ? items[i] + " л"
                                                       : "строка " + std::to_string(i))
      << "\n";
  }
  // The stage limit is named only for a cancelled run; stage_limit alone still prints "нет".
  o << "Отменена: "
    << (v.cancelled && v.stage_limit ? "да, по пределу времени этапа (--stage-limit)"
                                     : YesNo(v.cancelled))
    << "\n";
  return o.str();
}

}  // namespace records
