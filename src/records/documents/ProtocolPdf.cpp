// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/ProtocolPdf.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>

#include "link/MeterMemory.h"
#include "platform/format/FormatSettings.h"
#include "platform/qt_text/QtText.h"
#include "records/documents/ChartPainter.h"
#include "records/documents/DocumentFile.h"
#include "records/documents/DocumentText.h"
#include "records/documents/ProtocolSheet.h"
#include "records/documents/QrCode.h"

namespace records {
namespace {

using verification::VerificationRecord;

using qt_text::Q;

// Paints a record's protocol into PDF bytes in memory and, on request, saves them to a file. Paint
// creates one ProtocolSheet and hands it to the section functions in turn; the sheet keeps the
// vertical position and breaks pages, so the order of calls is the order on paper. The sections
// hold no state of their own and take most of their wording from the shared document texts. Both
// public functions test for a QGuiApplication before any painting, since fonts depend on it.
QString OrDash(const std::string& text) {
  return text.empty() ? QStringLiteral("—") : Q(text);
}

void MeterSection(ProtocolSheet& sheet, const Record& record) {
  const VerificationRecord& r = record.result;
  sheet.Heading(QStringLiteral("1. Средство измерений"));
  sheet.Field(QStringLiteral("Наименование, тип"), QStringLiteral("Расходомер ZR-100"));
  // The device fields are printed only when a serial number was read. Otherwise a single row gives
  // the reason, so values that were never read are not shown as data. The owner comes from the
  // laboratory's data and is printed in both cases.
  if (record.Serial()) {
    sheet.Field(QStringLiteral("Заводской номер"), Q(SerialText(record)));
    sheet.Field(QStringLiteral("Исполнение"), Q(VariantText(r.device)));
    sheet.Field(QStringLiteral("Дата производства"), r.device.ProductionDateValid()
                                                         ? Q(ProductionDateText(r.device))
                                                         : QStringLiteral("не установлена"));
    sheet.Field(QStringLiteral("Весовой коэффициент"), Q(WeightCoefficientText(r.device)));
    sheet.Field(QStringLiteral("Прошедший объём"), Q(VolumeText(r.device)));
    sheet.Field(QStringLiteral("Наработка"), Q(OperatingTimeText(r.device)));
  } else {
    sheet.Field(QStringLiteral("Данные прибора"),
                QStringLiteral("не прочитаны: ") + Q(NotReadText(r)));
  }
  sheet.Field(QStringLiteral("Владелец"), OrDash(record.lab.owner));
}

void VerificationSection(ProtocolSheet& sheet, const Record& record) {
  const LabData& d = record.lab;
  const Conditions& c = d.conditions;
  sheet.Heading(QStringLiteral("2. Поверка"));
  sheet.Field(QStringLiteral("Вид поверки"), OrDash(KindText(d.kind)));
  sheet.Field(QStringLiteral("Методика поверки"), OrDash(d.methodology));
  // One row per means, so that a long list flows on to the next page.
  const std::vector<std::string> means = MeansTexts(d);
  // An empty list still gets its row, with a dash, so the protocol shows that no means were
  // recorded.
  if (means.empty()) sheet.Field(QStringLiteral("Средства поверки"), QStringLiteral("—"));
  // Only the first row carries the label. The others pass an empty label and continued = true,
  // which closes the gap between rows so that they read as one field.
  for (std::size_t i = 0; i < means.size(); ++i)
    sheet.Field(i == 0 ? QStringLiteral("Средства поверки") : QString(), Q(means[i]), i > 0);
  if (d.pc_clock) sheet.Field(QString::fromUtf8(kPcClock), Q(PcClockText(*d.pc_clock)));
  const std::string separator = format::GetFormatSettings().DecimalSeparator;
  // The wording for a missing value is feminine, to agree with temperature and humidity. Pressure
  // is neuter in Russian, so the field below spells out its own case instead of calling this
  // lambda.
  auto condition = [&](const std::optional<double>& v, const char* unit) {
    return v ? Q(ConditionText(*v, unit, separator)) : QStringLiteral("не измерялась");
  };
  sheet.Field(QStringLiteral("Условия поверки"),
              QStringLiteral("температура окружающего воздуха ") +
                  condition(c.temperature_c, "°C") + QStringLiteral("; атмосферное давление ") +
                  (c.pressure_kpa ? Q(ConditionText(*c.pressure_kpa, "кПа", separator))
                                  : QStringLiteral("не измерялось")) +
                  QStringLiteral("; относительная влажность ") +
                  condition(c.humidity_percent, "%"));
  sheet.Field(QStringLiteral("Начало поверки"), Q(StampText(record.started)));
  sheet.Field(QStringLiteral("Окончание поверки"),
              record.ended ? Q(StampText(*record.ended)) : QStringLiteral("не зафиксировано"));
}

void ChecksSection(ProtocolSheet& sheet, const VerificationRecord& r) {
  sheet.Heading(QStringLiteral("3. Результаты поверки"));
  std::vector<QStringList> rows;
  // Row 0 is the heading: Table sets it in bold on a grey ground.
  rows.push_back({QStringLiteral("Операция поверки"), QStringLiteral("Результат"),
                  QStringLiteral("Допуск"), QStringLiteral("Вывод")});
  for (const CheckRow& row : CheckRows(r))
    rows.push_back({Q(row.operation), Q(row.result), Q(row.tolerance), Q(row.verdict)});
  // Column widths in mm. They add up to 180, the A4 width of 210 less the side margins of 20 and
  // 10, so a change to one column has to be balanced in another.
  sheet.Table({55, 74, 18, 33}, rows);
}

void ConclusionSection(ProtocolSheet& sheet, const Record& record) {
  const Conclusion c = Conclude(record);
  sheet.Heading(QStringLiteral("4. Заключение"));
  sheet.Paragraph(Q(c.statement), ProtocolSheet::Font(10.5, true));
  if (!c.reasons.empty()) {
    QStringList reasons;
    for (const std::string& reason : c.reasons) reasons << QStringLiteral("— ") + Q(reason);
    sheet.Space(1);
    // The "Основание" lead-in is left out when there is no fitness finding, since the reasons then
    // support no decision. Each reason takes a line of its own.
    sheet.Paragraph((c.fitness == Fitness::None ? QString() : QStringLiteral("Основание:\n")) +
                        reasons.join(QLatin1Char('\n')),
                    ProtocolSheet::Font(9.5));
  }
}

// The signatures, and beside them what ties the paper to its stored record: the hash's first
// digits to read, and the QR code with the whole hash to scan (QrPayload).
void SignOffSection(ProtocolSheet& sheet, const Record& record) {
  constexpr double kQrMm = 28;  // some 0.5 mm a module: any office printer and phone manage
  const QrModules code = EncodeQr(QrPayload(record));  // none without a hash
  sheet.Space(3);
  // BeginAside returns the square for the code and narrows the text that follows, so it has to
  // come before the signatures. The 36 mm asks for more room than the 28 mm code needs, to keep
  // text beside it on the same page. Without a code no aside is opened, and EndAside below then
  // changes nothing.
  if (code.size > 0) PaintQr(sheet.painter(), code, sheet.BeginAside(kQrMm, 36));
  sheet.Signature(QStringLiteral("Поверитель"), Q(VerifierSignText(record)), 2);
  if (record.approval) {
    sheet.Signature(QStringLiteral("Утвердил"), Q(ApprovalSignText(record)), 3);
  } else {
    sheet.Space(4);
    sheet.Paragraph(QStringLiteral("Утверждение: протокол не утверждён"), ProtocolSheet::Font(9.5));
  }
  sheet.Space(3);
  sheet.Paragraph(record.hash.empty()
                      ? QStringLiteral("Контрольная сумма записи: не вычислена")
                      : QStringLiteral("Контрольная сумма записи: ") + Q(ShortHashText(record)) +
                            QStringLiteral(" (начало SHA-256 записи; полностью — в QR-коде)"),
                  ProtocolSheet::Font(8));
  // Moves the position below the QR code if the text beside it ended higher.
  sheet.EndAside();
}

void Paint(QPdfWriter& writer, const Record& record) {
  const VerificationRecord& r = record.result;
  const QString number = Q(ProtocolNumberText(record));
  const QString foot = QStringLiteral("Протокол поверки № ") + number +
                       QStringLiteral(" · запись № ") + QString::number(record.id) +
                       QStringLiteral(" · zrpov ") + OrDash(record.place.program_version) +
                       QStringLiteral(" · рабочее место ") + OrDash(record.place.host);
  // The sheet calls this as each page closes, from NewPage and Finish. The total is not known by
  // then, so the footer gives only the current page's number.
  ProtocolSheet sheet(writer, [foot](QPainter& p, int page, const QRectF& area) {
    // The footer leaves its font and pen set on the shared painter. The sheet's own text methods
    // set theirs after any page break, so the footer's style does not leak into the next page.
    p.setFont(ProtocolSheet::Font(7.5));
    p.setPen(QColor(0x44, 0x44, 0x44));
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, foot);
    p.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("лист ") + QString::number(page));
  });
  sheet.Paragraph(OrDash(record.lab.organisation), ProtocolSheet::Font(10), Qt::AlignHCenter);
  sheet.Space(5);
  sheet.Paragraph(QStringLiteral("ПРОТОКОЛ ПОВЕРКИ № ") + number, ProtocolSheet::Font(14, true),
                  Qt::AlignHCenter);
  sheet.Paragraph(QStringLiteral("от ") + Q(DateText(record.started)), ProtocolSheet::Font(10),
                  Qt::AlignHCenter);
  // In the journal's words: a run the operator cancelled is "отменена", one whose program
  // ended before it did, or that its stage limit stopped, is "прервана".
  if (DocumentsInterrupted(record) || r.cancelled) {
    sheet.Space(3);
    sheet.Paragraph(DocumentsInterrupted(record) || r.stage_limit
                        ? QStringLiteral("ПОВЕРКА ПРЕРВАНА")
                        : QStringLiteral("ПОВЕРКА ОТМЕНЕНА"),
                    ProtocolSheet::Font(12, true), Qt::AlignHCenter);
  }
  // An old version's protocol must not pass for the one in force.
  if (const std::string replaced = ReplacedText(record); !replaced.empty()) {
    sheet.Space(3);
    sheet.Paragraph(QStringLiteral("ПРОТОКОЛ ЗАМЕНЁН"), ProtocolSheet::Font(12, true),
                    Qt::AlignHCenter);
    sheet.Paragraph(Q(replaced), ProtocolSheet::Font(9.5), Qt::AlignHCenter);
  }
  sheet.Space(2);
  MeterSection(sheet, record);
  VerificationSection(sheet, record);
  ChecksSection(sheet, r);
  ConclusionSection(sheet, record);
  SignOffSection(sheet, record);

  // The charts get a page of their own, and only when a stage was chosen; otherwise the protocol
  // ends with the signatures.
  if (r.zero_stage_chosen || r.time_stage_chosen) {
    sheet.NewPage();
    sheet.Heading(QStringLiteral("Приложение. Графики измерений"));
    // Taken after the heading, so the block fills what is left under it. Dividing by mm() gives
    // the millimetres Block expects, and the 2 mm less keeps the block from overrunning the page,
    // which would make EnsureRoom start another one.
    const QRectF charts = sheet.Block(sheet.Remaining() / sheet.mm() - 2);
    charts::DrawRecordCharts(sheet.painter(), r, charts, sheet.mm());
  }
  // Draws the last footer and ends the painter while the writer still exists. The sheet's
  // destructor calls Finish again, which then does nothing.
  sheet.Finish();
}

bool HaveGui() {
  // False both when no application object exists and when there is only a plain QCoreApplication,
  // because the cast gives null in either case.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

QByteArray ProtocolPdf(const Record& record) {
  if (!HaveGui()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block destroys the writer while the buffer it writes to is still open, and before
    // the bytes are returned.
    QPdfWriter writer(&buffer);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setTitle(QStringLiteral("Протокол поверки № ") + Q(ProtocolNumberText(record)));
    writer.setCreator(QStringLiteral("zrpov ") + Q(record.place.program_version));
    Paint(writer, record);
  }
  return bytes;
}

bool WriteProtocolPdf(const Record& record, const std::string& path, std::string* error) {
  // Lets each failure report and return in one statement; a null `error` just drops the message.
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  // ProtocolPdf makes the same test but answers with empty bytes. Testing here gives the caller a
  // message and keeps an empty file from being written.
  if (!HaveGui()) return fail("протокол не создан: нет QGuiApplication");
  std::string why;
  if (!DocumentTargetUsable(path, why)) return fail(why);  // before the painting
  if (!WriteWholeFile(path, ProtocolPdf(record), why)) return fail(why);
  return true;
}

}  // namespace records
