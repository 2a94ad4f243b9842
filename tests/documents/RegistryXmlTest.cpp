// SPDX-License-Identifier: GPL-3.0-or-later
// The registry upload: checked with xmllint against our XSD, read back element by element, and
// the records that lack a required value listed and left out. The XSD itself is checked on the
// format's example document and on broken copies of it.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FormatScope.h"
#include "Samples.h"
#include "records/documents/RegistryXml.h"
#include "support/Files.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

using records::RegistryExport;

// xmllint's verdict on `xml` against the XSD: true when it validates; `report` gets its output.
bool Validates(const std::string& xml, std::string* report = nullptr) {
  // Puts the document in a file of its own because xmllint is given a path, then turns its exit
  // status into the verdict. The tests call this both for documents that must pass and for ones
  // that must fail.
  test::TempFolder folder;
  const std::string path = folder.File("upload.xml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint opens it. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << xml;
  const test::ProgramOutcome o =
      test::RunProgram({"xmllint", "--noout", "--schema", ZRPOV_REGISTRY_XSD, path});
  // A program that did not start fails the test here. Otherwise the cases that expect an invalid
  // document could pass without any check having run.
  EXPECT_TRUE(o.started) << "xmllint could not be run";
  if (report != nullptr) *report = o.err;
  return o.status == 0;
}

// Each result's elements as "path/below/result" -> text, with the namespace checked on the way.
std::vector<std::map<std::string, std::string>> Results(const QByteArray& xml) {
  // Walks the document once, keeping a stack of open element names. A start tag pushes, an end tag
  // pops, and text is filed under the path the stack spells at that moment.
  std::vector<std::map<std::string, std::string>> results;
  QXmlStreamReader reader(xml);
  std::vector<std::string> open;  // the elements around the reader, outermost first
  // The loop also ends when the reader meets an error, so the check after it is what tells a
  // finished document from a broken or empty one.
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      EXPECT_EQ(reader.namespaceUri().toString().toStdString(), records::kRegistryNamespace);
      open.push_back(reader.name().toString().toStdString());
      // A new map starts at the opening tag, so the results keep document order and the text that
      // follows goes to the last one.
      if (open.back() == "result") results.emplace_back();
    } else if (reader.isEndElement()) {
      open.pop_back();
    } else if (reader.isCharacters() && !reader.isWhitespace() && open.size() > 2) {
      // Indexes 0 and 1 hold application and result, so the path starts at 2:
      // application/result/miInfo/singleMI/mitypeNumber becomes "miInfo/singleMI/mitypeNumber".
      // Text lying directly in a result is passed over.
      std::string path = open[2];  // below application/result
      for (std::size_t i = 3; i < open.size(); ++i) path += "/" + open[i];
      // Appends because the reader may deliver one element's text in several pieces. Repeated
      // elements with the same path would run together too. An element without text gets no key,
      // so a missing key does not prove a missing element.
      results.back()[path] += reader.text().toString().toStdString();
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return results;
}

// The one file of an upload that fits one; an empty document (failing every check) otherwise.
QByteArray OneFile(const RegistryExport& out) {
  // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
  // The size is therefore tested again below before indexing.
  EXPECT_EQ(out.files.size(), 1u);
  return out.files.size() == 1 ? out.files[0] : QByteArray();
}

// Takes the sample's function rather than its result, so callers can name samples::Passed directly
// and each call builds a fresh record.
records::Record Input(verification::VerificationRecord (*record)(), std::int64_t id) {
  return samples::Stored(record(), id);
}

records::Record WithoutTemperature(std::int64_t id) {
  records::Record in = Input(samples::Passed, id);
  // Only the temperature is emptied. Pressure and humidity stay, so exactly one reason is expected
  // for this record.
  in.lab.conditions.temperature_c.reset();
  return in;
}

records::Record MeterOfConfig(std::uint8_t config, std::int64_t id) {
  records::Record in = Input(samples::Passed, id);
  // Replaces the meter alone and leaves the passed stage results, so whatever keeps the record out
  // comes from the settings byte.
  in.result.device = samples::Meter(config);
  return in;
}

// GoogleTest builds a new fixture object for each test, so the settings scope below is entered
// anew every time.
class RegistryUpload : public testing::Test {
 protected:
  // Classic number settings: the registry's decimal comma must not depend on them.
  test::FormatScope classic_{format::ClassicSettings()};
};

TEST_F(RegistryUpload, ValidatesAndLeavesOutEveryRecordThatLacksAValue) {
  // The ids follow the input order, which the expected lists rely on. 0x80 is a display with DN
  // index 0; 0xA7 is 0x80 + 0x20 + 7, a display and RS485 on index 7, for which the sample
  // settings hold no modification text.
  const std::vector<records::Record> inputs = {
      Input(samples::Passed, 1),    Input(samples::Cancelled, 2), Input(samples::Failed, 3),
      WithoutTemperature(4),        MeterOfConfig(0x80, 5),       MeterOfConfig(0xA7, 6),
      Input(samples::Corrected, 7),
  };
  const RegistryExport out = records::RegistryXml(inputs, samples::Registry());
  std::string report;
  EXPECT_TRUE(Validates(OneFile(out).toStdString(), &report))
      << report << OneFile(out).toStdString();
  // Record 3 failed its verification and is still exported: being unfit is a conclusion. Only
  // records without a conclusion or a needed value stay out.
  EXPECT_EQ(out.exported, (std::vector<std::int64_t>{1, 3}));
  // Fatal on a mismatch, because the loop below indexes the skipped list by the size of the
  // expected one.
  ASSERT_EQ(out.skipped.size(), 5u);
  const std::vector<std::pair<std::int64_t, std::string>> expected = {
      {2, "нет заключения о пригодности: поверка отменена оператором («Отмена»)"},
      {4, "не указана температура окружающего воздуха"},
      {5, "в приборе не задан Ду: нет текста модификации"},
      {6,
       "в настройках нет текста модификации для исполнения «Ду 50, с ЖКИ, с интерфейсом "
       "RS485.»"},
      {7, "нет заключения о пригодности: погрешность временного нуля после коррекции не измерена"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out.skipped[i].record_id, expected[i].first);
    // Compares the whole list, so a second, unexpected reason fails the test as well.
    EXPECT_EQ(out.skipped[i].reasons, std::vector<std::string>{expected[i].second})
        << "record " << expected[i].first;
  }
  EXPECT_EQ(Results(OneFile(out)).size(), 2u);
}

TEST_F(RegistryUpload, WritesEachValueWhereTheSchemaWantsIt) {
  // The passed record goes first and the failed one second; results[0] and results[1] below depend
  // on that order.
  const RegistryExport out = records::RegistryXml(
      {Input(samples::Passed, 1), Input(samples::Failed, 3)}, samples::Registry());
  const auto results = Results(OneFile(out));
  ASSERT_EQ(results.size(), 2u);
  // Both records carry the same laboratory data, meter and registry settings, so these values must
  // match in both results. The conditions show a decimal comma although the fixture sets point
  // formatting, and "hymidity" is the spelling the schema accepts.
  const std::map<std::string, std::string> both = {
      {"miInfo/singleMI/mitypeNumber", "00000-00"},
      {"miInfo/singleMI/manufactureNum", "12345678"},
      {"miInfo/singleMI/manufactureYear", "2024"},
      {"miInfo/singleMI/modification", "ZR-100-50-Ж-И"},
      {"signCipher", "АБВ"},
      {"miOwner", "АО «Водоканал»"},
      {"vrfDate", "2024-05-06"},
      {"type", "2"},
      {"calibration", "false"},
      {"docTitle", "МП 208-001-2024 Расходомеры ZR-100. Методика поверки"},
      {"metrologist", "Иванова Мария Петровна"},
      {"means/mieta/number", "00000.00.0Р.00000000"},
      {"means/mis/mi/typeNum", "00000-01"},
      {"means/mis/mi/manufactureNum", "0001"},
      {"conditions/temperature", "21,5 °C"},
      {"conditions/pressure", "99,8 кПа"},
      {"conditions/hymidity", "45 %"},
  };
  for (const auto& [path, text] : both)
    for (const auto& result : results) {
      // Stops before at(), which would throw on a missing path without naming it.
      ASSERT_TRUE(result.count(path)) << path;
      EXPECT_EQ(result.at(path), text) << path;
    }
  EXPECT_EQ(results[0].at("validDate"), "2028-05-05");  // four years less a day
  EXPECT_EQ(results[0].at("applicable/signPass"), "true");
  EXPECT_EQ(results[0].at("applicable/signMi"), "false");
  // The sample's 121 differences are 80 ones and 41 twos, sum 162: 162 / 121 × 0.390625 = 0.523
  // ns. Its 361 s interval against 360 s gives 1 / 3.6 = 0.278 %.
  EXPECT_EQ(results[0].at("additional_info"),
            "Погрешность временного нуля 0,52 нс (допуск ±1 нс); погрешность измерения времени "
            "0,278 % (допуск ±1 %)");
  // An unfit result carries no expiry date and no block for a fit one; count() asks without
  // throwing.
  EXPECT_FALSE(results[1].count("validDate"));
  EXPECT_FALSE(results[1].count("applicable/signPass"));
  // All differences are 3 here: 3 × 0.390625 = 1.17 ns. The 366 s interval gives 6 / 3.6 = 1.667
  // %. Both exceed their limits, so both must be named.
  EXPECT_EQ(results[1].at("inapplicable/reasons"),
            "Погрешность временного нуля 1,17 нс превышает допустимую ±1 нс; погрешность "
            "измерения времени 1,667 % превышает допустимую ±1 %");
}

TEST_F(RegistryUpload, DatesWithTheOffsetAndAnAttachedProtocolValidate) {
  records::RegistrySettings settings = samples::Registry();
  // The sample record's times are stamped 3 × 3600 s from UTC, which is the +03:00 expected in
  // both dates below.
  settings.date_with_offset = true;
  settings.attach_protocol = true;
  settings.measured_errors_as_info = false;
  const RegistryExport out = records::RegistryXml({Input(samples::Passed, 1)}, settings);
  std::string report;
  EXPECT_TRUE(Validates(OneFile(out).toStdString(), &report)) << report;
  const auto results = Results(OneFile(out));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].at("vrfDate"), "2024-05-06+03:00");
  EXPECT_EQ(results[0].at("validDate"), "2028-05-05+03:00");
  EXPECT_FALSE(results[0].count("additional_info"));
  // The protocol travels as base64 text inside the XML. Decoding it and looking for the PDF
  // signature shows that a document was embedded, not merely some text.
  const QByteArray pdf =
      QByteArray::fromBase64(QByteArray::fromStdString(results[0].at("protocol/content")));
  EXPECT_TRUE(pdf.startsWith("%PDF-")) << pdf.left(16).toStdString();
  // Searched in the raw bytes because Results() keeps element text and drops attributes.
  EXPECT_NE(OneFile(out).indexOf("gost:mimetype=\"application/pdf\""), -1);
  EXPECT_NE(OneFile(out).indexOf("gost:filename=\"protocol-1.pdf\""), -1);
}

// A year of a busy laboratory in one export: files of at most 4,000 results, each a document the
// schema accepts on its own, the records in order across them.
TEST_F(RegistryUpload, ManyRecordsGoIntoFilesOfAtMost4000Results) {
  // The id 0 is a placeholder; the loop below numbers the copies from 1.
  records::Record passed = Input(samples::Passed, 0);
  passed.result.time.frames.clear();  // the upload needs only the results: keeps the test light
  passed.result.zero.differences.clear();
  std::vector<records::Record> inputs(10000, passed);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    inputs[i].id = static_cast<std::int64_t>(i + 1);
    // The owner carries the record's number, so the first and last owner of a file show which
    // stretch of the input it holds.
    inputs[i].lab.owner = "Владелец " + std::to_string(i + 1);
  }
  const RegistryExport out = records::RegistryXml(inputs, samples::Registry());
  EXPECT_EQ(out.exported.size(), 10000u);
  EXPECT_TRUE(out.skipped.empty());
  // 10,000 records make 4,000 + 4,000 + 2,000. The count must be right before the loop, which
  // indexes kFiles by file.
  ASSERT_EQ(out.files.size(), 3u);
  const struct {
    std::size_t results;
    const char* first_owner;
    const char* last_owner;
  } kFiles[] = {{4000, "Владелец 1", "Владелец 4000"},
                {4000, "Владелец 4001", "Владелец 8000"},
                {2000, "Владелец 8001", "Владелец 10000"}};
  for (std::size_t f = 0; f < out.files.size(); ++f) {
    std::string report;
    EXPECT_TRUE(Validates(out.files[f].toStdString(), &report)) << "file " << f + 1 << report;
    const auto results = Results(out.files[f]);
    // Fatal, so that front() and back() are not called on an empty list.
    ASSERT_EQ(results.size(), kFiles[f].results) << "file " << f + 1;
    EXPECT_EQ(results.front().at("miOwner"), kFiles[f].first_owner);
    EXPECT_EQ(results.back().at("miOwner"), kFiles[f].last_owner);
  }
}

TEST_F(RegistryUpload, ALatinLetterInTheSignCipherFailsTheSchemaCheck) {
  const RegistryExport out = records::RegistryXml({Input(samples::Passed, 1)}, samples::Registry());
  std::string xml = OneFile(out).toStdString();
  // The unedited document must pass first, so that the failure further down can come only from the
  // changed letter.
  ASSERT_TRUE(Validates(xml));
  // The two strings look alike, but the second starts its cipher with a Latin A. In UTF-8 that
  // letter takes one byte and the Cyrillic one two, so the replacement below must use the length
  // of the old text.
  const std::string cyrillic = "<gost:signCipher>АБВ<", latin = "<gost:signCipher>AБВ<";
  const std::size_t at = xml.find(cyrillic);
  ASSERT_NE(at, std::string::npos);
  xml.replace(at, cyrillic.size(), latin);
  std::string report;
  EXPECT_FALSE(Validates(xml, &report));
  // The report must name the element, which shows that the document was rejected for the intended
  // reason.
  EXPECT_NE(report.find("signCipher"), std::string::npos) << report;
}

TEST_F(RegistryUpload, SettingsThatBreakThePatternLeaveEveryRecordOut) {
  records::RegistrySettings settings = samples::Registry();
  // Three settings are spoiled at once, while the record itself is one that exports under the
  // sample settings.
  settings.sign_cipher = "AБВ";  // a Latin A
  settings.type_number.clear();
  settings.reference_standards.clear();
  const RegistryExport out = records::RegistryXml({Input(samples::Passed, 1)}, settings);
  // With nothing to export there is no file at all, not a file without results.
  EXPECT_TRUE(out.files.empty());
  EXPECT_TRUE(out.exported.empty());
  ASSERT_EQ(out.skipped.size(), 1u);
  // All three faults are reported together and in this order: the check does not stop at the first
  // one.
  EXPECT_EQ(out.skipped[0].reasons,
            (std::vector<std::string>{
                "не задан номер типа СИ в Госреестре",
                "условный шифр знака поверки «AБВ» должен состоять из 1–3 прописных русских "
                "букв А–Я",
                "не заданы номера эталонов в реестре (средства поверки)"}));
}

struct CipherCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // characters GoogleTest allows there.
  const char* name;
  const char* cipher;
  bool valid;
};

// Length counts letters, not bytes: "АБВ" takes six bytes in UTF-8 and is valid. Ё is refused
// because its code point lies outside the run from А to Я.
const CipherCase kCiphers[] = {
    {"OneLetter", "Я", true}, {"ThreeLetters", "АБВ", true},
    {"Empty", "", false},     {"FourLetters", "АБВГ", false},
    {"LatinA", "AБ", false},  {"LowerCase", "аб", false},
    {"Yo", "ЁЖ", false},      {"Digit", "А1", false},
};

class SignCiphers : public testing::TestWithParam<CipherCase> {};

TEST_P(SignCiphers, AreOneToThreeCapitalsFromAToYa) {
  EXPECT_EQ(records::ValidSignCipher(GetParam().cipher), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Settings, SignCiphers, testing::ValuesIn(kCiphers),
                         [](const auto& p) { return std::string(p.param.name); });

// One variant of the example document: the edits that make it and the verdict xmllint must reach.
// No edits means the example as it stands.
struct SchemaCase {
  const char* name;
  // Each replaces the first occurrence of its text in the example document, in order.
  std::vector<std::pair<std::string, std::string>> edits;
  bool valid;
};

// Must stand before the table, which copies it while being initialised; objects in one source file
// are initialised in the order they are written.
const std::string kCipher = "<gost:signCipher>ААА</gost:signCipher>";

// The XSD on the format's example: its own document passes, broken copies fail.
const SchemaCase kSchemaCases[] = {
    {"Example", {}, true},
    {"DefaultNamespace",
     {{"<gost:application xmlns:gost=",
       "<gost:application xmlns=\"urn://fgis-arshin.gost.ru/module-verifications/import/"
       "2020-06-19\" xmlns:gost="}},
     true},
    {"DateWithoutOffset", {{"2025-03-14+03:00", "2025-03-14"}}, true},
    {"LatinCipher", {{"<gost:signCipher>ААА<", "<gost:signCipher>AAA<"}}, false},
    {"CipherWithYo", {{"<gost:signCipher>ААА<", "<gost:signCipher>ЁЖ<"}}, false},
    {"FourLetterCipher", {{"<gost:signCipher>ААА<", "<gost:signCipher>АААА<"}}, false},
    {"LowerCaseCipher", {{"<gost:signCipher>ААА<", "<gost:signCipher>ааа<"}}, false},
    {"HumiditySpelledRight",
     {{"gost:hymidity>45 %</gost:hymidity>", "gost:humidity>45 %</gost:humidity>"}},
     false},
    {"DayFirstDate", {{"2025-03-14+03:00", "14.03.2025"}}, false},
    {"YearZero", {{"<gost:manufactureYear>2024<", "<gost:manufactureYear>0<"}}, false},
    {"OwnerBeforeCipher", {{kCipher, ""}, {"</gost:miOwner>", "</gost:miOwner>" + kCipher}}, false},
    {"ResultOutsideTheNamespace",
     {{"<gost:result>", "<result>"}, {"</gost:result>", "</result>"}},
     false},
    {"EmptyModification", {{"<gost:modification>ПРИМЕР-25-И<", "<gost:modification><"}}, false},
    {"TypeThree", {{"<gost:type>1<", "<gost:type>3<"}}, false},
};

class RegistrySchema : public testing::TestWithParam<SchemaCase> {};

TEST_P(RegistrySchema, JudgesTheExampleAndItsBrokenCopies) {
  // Read afresh for each case, so the edits of one never reach another.
  std::string xml = test::ReadFile(ZRPOV_REGISTRY_EXAMPLE);
  ASSERT_FALSE(xml.empty());
  // Each edit works on the text the previous one left. OwnerBeforeCipher needs this: it first
  // removes the cipher element, then inserts it again after the owner.
  for (const auto& [from, to] : GetParam().edits) {
    const std::size_t at = xml.find(from);
    // An edit that finds nothing would leave the example unchanged and test something else than
    // the case's name says.
    ASSERT_NE(at, std::string::npos) << from;
    xml.replace(at, from.size(), to);
  }
  std::string report;
  EXPECT_EQ(Validates(xml, &report), GetParam().valid) << report;
}

INSTANTIATE_TEST_SUITE_P(Example, RegistrySchema, testing::ValuesIn(kSchemaCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
