// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/RegistryXml.h"

#include <QDate>
#include <QString>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "link/MeterMemory.h"
#include "platform/qt_text/QtText.h"
#include "records/documents/DocumentText.h"
#include "records/documents/ProtocolPdf.h"

namespace records {
namespace {

using verification::VerificationRecord;

// Free-text limits of the schema, in characters.
constexpr int kTypeNumberMax = 32, kShortMax = 128, kOwnerMax = 512, kLongMax = 1024;

using qt_text::Q;

// The registry reads Russian texts: a decimal comma whatever the bench's locale.
format::FormatSettings RegistryNumbers() {
  // A copy is changed, so the separator of the program's own settings stays as it was.
  format::FormatSettings f = format::GetFormatSettings();
  f.DecimalSeparator = ",";
  return f;
}

// Counts code points, not UTF-8 bytes or UTF-16 units: "Ду" is 2 characters though it takes 4
// bytes, and a character outside the basic plane counts once.
int Characters(const std::string& text) {
  return static_cast<int>(Q(text).toUcs4().size());
}

// The sentence as a clause: no final period, lower-case first letter.
std::string Clause(const std::string& sentence) {
  // "Поверка не завершена." becomes "поверка не завершена", ready to follow a colon. One period at
  // most is removed, and an empty sentence stays empty.
  QString text = Q(sentence);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text.toStdString();
}

// The first entry that matches the size index, the display and the RS-485 flag wins. The pointer
// goes into `s.modifications`, so it holds only while the settings live unchanged; null means that
// no entry matches.
const ModificationText* FindModification(const MeterMemory& m, const RegistrySettings& s) {
  for (const ModificationText& entry : s.modifications)
    if (entry.dn_index == m.DnIndex && entry.display == m.HasDisplay && entry.rs485 == m.HasRs485)
      return &entry;
  return nullptr;
}

// The record's own value goes before the default of the settings. The reference points into one of
// the two arguments, and the text is still empty when both are; RegistryProblems reports that.
const std::string& Owner(const LabData& d, const RegistrySettings& s) {
  return d.owner.empty() ? s.default_owner : d.owner;
}

const std::string& Methodology(const LabData& d, const RegistrySettings& s) {
  return d.methodology.empty() ? s.default_methodology : d.methodology;
}

// Stays Unset when neither the record nor the settings name a kind, which RegistryProblems turns
// into a reason to skip the record.
VerificationKind Kind(const LabData& d, const RegistrySettings& s) {
  return d.kind == VerificationKind::Unset ? s.default_kind : d.kind;
}

// "2025-03-14", or "2025-03-14+03:00" when the settings ask for the offset.
QString XmlDate(const QDate& date, std::int32_t offset_s, bool with_offset) {
  QString text = date.toString(Qt::ISODate);
  if (with_offset) {
    // The sign is written separately, so the division works on the absolute value: -12600 s gives
    // 210 minutes and "-03:30", 10800 s gives "+03:00". A zero offset is written "+00:00".
    const int minutes = std::abs(offset_s) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset_s < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    text += QLatin1String(zone);
  }
  return text;
}

// Adds at most one problem per value. `missing` is a whole message, while `name` is the subject of
// "… длиннее N символов". A value of exactly `max` characters passes.
void CheckText(std::vector<std::string>& problems, const std::string& value, int max,
               const std::string& missing, const std::string& name) {
  if (value.empty())
    problems.push_back(missing);
  else if (Characters(value) > max)
    problems.push_back(name + " длиннее " + std::to_string(max) + " символов");
}

// Keeps one XML document open over a byte array that must outlive it. The constructor opens the
// root element, each Start needs its End, and Finish closes what is left.
class Writer {
 public:
  explicit Writer(QByteArray& out) : xml_(&out) {
    xml_.setAutoFormatting(true);
    xml_.setAutoFormattingIndent(2);
    xml_.writeStartDocument();
    // Declared before the root is started, so that the prefix lands on the root element and the
    // elements inside it share it.
    xml_.writeNamespace(QLatin1String(kRegistryNamespace), QStringLiteral("gost"));
    Start("application");
  }
  void Start(const char* name) { xml_.writeStartElement(Ns(), QLatin1String(name)); }
  void End() { xml_.writeEndElement(); }
  void Text(const char* name, const QString& value) {
    xml_.writeTextElement(Ns(), QLatin1String(name), value);
  }
  void Text(const char* name, const std::string& value) { Text(name, Q(value)); }
  // Valid only straight after Start, before any text or child element is written into that
  // element.
  void Attribute(const char* name, const QString& value) {
    xml_.writeAttribute(Ns(), QLatin1String(name), value);
  }
  // Also closes the root `application`, which has no End of its own.
  void Finish() { xml_.writeEndDocument(); }

 private:
  static QString Ns() { return QLatin1String(kRegistryNamespace); }
  QXmlStreamWriter xml_;
};

// A group without entries is left out altogether, not written as an empty element.
// RegistryProblems has made sure that at least one of the first two groups has a number.
void WriteMeans(Writer& w, const RegistrySettings& s) {
  w.Start("means");
  if (!s.unit_standards.empty()) {
    w.Start("uve");
    for (const std::string& n : s.unit_standards) w.Text("number", n);
    w.End();
  }
  if (!s.reference_standards.empty()) {
    w.Start("mieta");
    for (const std::string& n : s.reference_standards) w.Text("number", n);
    w.End();
  }
  if (!s.auxiliary.empty()) {
    w.Start("mis");
    for (const AuxiliaryInstrument& mi : s.auxiliary) {
      w.Start("mi");
      w.Text("typeNum", mi.type_number);
      if (!mi.serial.empty()) w.Text("manufactureNum", mi.serial);
      w.End();
    }
    w.End();
  }
  w.End();
}

// Call it only for a record for which RegistryProblems returned nothing with the same settings:
// the modification text and the three conditions are dereferenced here without a check. The calls
// follow the schema's element order, so moving one changes the validity of the document.
void WriteResult(Writer& w, const Record& record, const RegistrySettings& s) {
  const VerificationRecord& r = record.result;
  const LabData& d = record.lab;
  const Conclusion conclusion = Conclude(record, RegistryNumbers());
  const std::string comma = ",";
  w.Start("result");
  w.Start("miInfo");
  w.Start("singleMI");
  w.Text("mitypeNumber", s.type_number);
  w.Text("manufactureNum", SerialText(record));
  // 0xFF stands for a year that is not known, and the element is then omitted. Otherwise the byte
  // counts from 2000: 24 gives "2024".
  if (r.device.DeviceRecord.ProductionYear != 0xFF)
    w.Text("manufactureYear", QString::number(2000 + r.device.DeviceRecord.ProductionYear));
  w.Text("modification", FindModification(r.device, s)->text);
  w.End();
  w.End();
  w.Text("signCipher", s.sign_cipher);
  w.Text("miOwner", Owner(d, s));
  // The day is the local one at the start of the run, so a run shortly after midnight keeps the
  // date the laboratory saw, not the UTC one.
  const CivilDate day = LocalDate(record.started);
  const QDate date(day.year, day.month, day.day);
  const std::int32_t offset_s = record.started.offset_s;
  w.Text("vrfDate", XmlDate(date, offset_s, s.date_with_offset));
  const bool fit = conclusion.fitness == Fitness::Fit;
  // The last valid day is the day before the anniversary: a check on 2025-03-14 with an interval
  // of 4 years gives 2029-03-13. An unfit meter, or an interval of 0, gets no such date.
  if (fit && s.interval_years > 0)
    w.Text("validDate",
           XmlDate(date.addYears(s.interval_years).addDays(-1), offset_s, s.date_with_offset));
  // Every kind other than Periodic is written as "1". Unset can't arrive here, since
  // RegistryProblems refuses it.
  w.Text("type", QLatin1String(Kind(d, s) == VerificationKind::Periodic ? "2" : "1"));
  w.Text("calibration", QStringLiteral("false"));
  // The schema takes one of the two branches. Fitness::None was refused earlier, so the else
  // branch means unfit.
  if (fit) {
    w.Start("applicable");
    w.Text("signPass", QLatin1String(s.sign_in_passport ? "true" : "false"));
    w.Text("signMi", QLatin1String(s.sign_on_instrument ? "true" : "false"));
  } else {
    w.Start("inapplicable");
    QStringList reasons;
    for (const std::string& reason : conclusion.reasons) reasons << Q(reason);
    QString text = reasons.join(QStringLiteral("; "));
    text[0] = text[0].toUpper();
    // The cut counts UTF-16 units, of which a text has at least as many as characters, so the
    // result never exceeds the limit in characters.
    w.Text("reasons", text.left(kLongMax));
  }
  w.End();
  w.Text("docTitle", Methodology(d, s));
  // The verifier's name is optional: RegistryProblems limits its length but does not ask for it.
  if (!d.verifier.empty()) w.Text("metrologist", d.verifier);
  WriteMeans(w, s);
  w.Start("conditions");
  w.Text("temperature", ConditionText(*d.conditions.temperature_c, "°C", comma));
  w.Text("pressure", ConditionText(*d.conditions.pressure_kpa, "кПа", comma));
  w.Text("hymidity", ConditionText(*d.conditions.humidity_percent, "%", comma));
  w.End();
  const std::string errors = MeasuredErrorsText(r, RegistryNumbers());
  if (s.measured_errors_as_info && !errors.empty())
    w.Text("additional_info", Q(errors).left(kLongMax));
  // The PDF is built anew for each record and held in memory as Base64, which adds about a third
  // to its size. Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
  if (s.attach_protocol) {
    w.Start("protocol");
    w.Attribute("mimetype", QStringLiteral("application/pdf"));
    w.Attribute("filename", QStringLiteral("protocol-%1.pdf").arg(record.id));
    w.Text("content", QString::fromLatin1(ProtocolPdf(record).toBase64()));
    w.End();
  }
  w.End();
}

}  // namespace

bool ValidSignCipher(const std::string& cipher) {
  // Counted in code points, since a Cyrillic letter takes two bytes in UTF-8. The range below is А
  // to Я in capitals; Ё lies outside it at 0x0401 and is refused, as are lower-case and Latin
  // letters.
  const QList<uint> letters = Q(cipher).toUcs4();
  if (letters.isEmpty() || letters.size() > 3) return false;
  for (uint c : letters)
    if (c < 0x0410 || c > 0x042F) return false;
  return true;
}

// Gathers every problem instead of stopping at the first, so the operator can mend them in one go.
// An empty result is what allows WriteResult to run, so a value that WriteResult comes to rely on
// needs its check here.
std::vector<std::string> RegistryProblems(const Record& record, const RegistrySettings& s) {
  const VerificationRecord& r = record.result;
  const LabData& d = record.lab;
  std::vector<std::string> p;
  const Conclusion conclusion = Conclude(record);
  if (conclusion.fitness == Fitness::None)
    p.push_back("нет заключения о пригодности: " + Clause(conclusion.statement));
  // One chain, so at most one of these is reported: without a serial number or a size index read
  // from the meter, a complaint about the modification text would only mislead.
  if (SerialText(record).empty()) {
    p.push_back("заводской номер не прочитан из прибора");
  } else if (r.device.DnIndex == 0) {
    p.push_back("в приборе не задан Ду: нет текста модификации");
  } else if (FindModification(r.device, s) == nullptr) {
    p.push_back("в настройках нет текста модификации для исполнения «" + VariantText(r.device) +
                "»");
  } else {
    CheckText(p, FindModification(r.device, s)->text, kShortMax,
              "в настройках пустой текст модификации", "текст модификации");
  }
  CheckText(p, s.type_number, kTypeNumberMax, "не задан номер типа СИ в Госреестре",
            "номер типа СИ");
  if (s.sign_cipher.empty())
    p.push_back("не задан условный шифр знака поверки");
  else if (!ValidSignCipher(s.sign_cipher))
    p.push_back("условный шифр знака поверки «" + s.sign_cipher +
                "» должен состоять из 1–3 прописных русских букв А–Я");
  CheckText(p, Owner(d, s), kOwnerMax, "не указан владелец СИ", "владелец СИ");
  // Checked after the default has been applied, so a record without a kind passes when the
  // settings supply one.
  if (Kind(d, s) == VerificationKind::Unset) p.push_back("не указан вид поверки");
  CheckText(p, Methodology(d, s), kShortMax, "не указана методика поверки", "методика поверки");
  if (Characters(d.verifier) > kShortMax)
    p.push_back("Ф.И.О. поверителя длиннее " + std::to_string(kShortMax) + " символов");
  if (s.reference_standards.empty() && s.unit_standards.empty())
    p.push_back("не заданы номера эталонов в реестре (средства поверки)");
  // Either list may be empty as long as the other is not, but each number present must itself be
  // valid.
  for (const auto* list : {&s.reference_standards, &s.unit_standards})
    for (const std::string& n : *list)
      CheckText(p, n, kTypeNumberMax, "пустой номер эталона", "номер эталона «" + n + "»");
  for (const AuxiliaryInstrument& mi : s.auxiliary) {
    CheckText(p, mi.type_number, kTypeNumberMax, "не задан номер типа вспомогательного СИ",
              "номер типа вспомогательного СИ");
    if (Characters(mi.serial) > kShortMax) p.push_back("номер вспомогательного СИ слишком длинный");
  }
  // A condition that was not given is an empty optional; a measured 0 °C counts as given.
  if (!d.conditions.temperature_c) p.push_back("не указана температура окружающего воздуха");
  if (!d.conditions.pressure_kpa) p.push_back("не указано атмосферное давление");
  if (!d.conditions.humidity_percent) p.push_back("не указана относительная влажность");
  return p;
}

// Sorts the records first and writes afterwards, so that the files are cut by the number of
// exportable records, not of all records.
RegistryExport RegistryXml(const std::vector<Record>& records, const RegistrySettings& settings) {
  RegistryExport out;
  std::vector<const Record*> ready;
  for (const Record& record : records) {
    std::vector<std::string> problems = RegistryProblems(record, settings);
    if (problems.empty()) {
      // Points into the caller's vector, which stays unchanged for the whole call.
      ready.push_back(&record);
      out.exported.push_back(record.id);
    } else {
      out.skipped.push_back({record.id, std::move(problems)});
    }
  }
  // With 9000 ready records the files hold 4000, 4000 and 1000 results. With none the loop doesn't
  // run, and no file without results appears.
  for (std::size_t first = 0; first < ready.size(); first += kRegistryResultsPerFile) {
    const std::size_t end = std::min(ready.size(), first + kRegistryResultsPerFile);
    // The writer holds a reference to the newest element of `files`. It is gone before the next
    // emplace_back, which may move the elements.
    Writer w(out.files.emplace_back());
    for (std::size_t i = first; i < end; ++i) WriteResult(w, *ready[i], settings);
    w.Finish();
  }
  return out;
}

}  // namespace records
