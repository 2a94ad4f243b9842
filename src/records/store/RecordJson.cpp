// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/RecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/qt_text/QtText.h"

namespace records {

namespace {

using verification::Verdict;
using verification::VerificationRecord;

using qt_text::Q;
using qt_text::S;

// Converts verification results, laboratory data, approvals and whole records to compact JSON and
// back. Matching helpers build and read the object for each part, and the public functions wrap
// them with Dump and Load, so a whole record nests the same objects that are also written alone.
// Key names are spelled out in both the writer and the reader and must change together. Plain
// numbers and flags missing from the text read as zero or false, while a bad verdict or a
// fixed-size array of the wrong length fails the read. A failed read may leave its target partly
// filled.
std::string Dump(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Accepts only text whose top level is an object; an array or broken JSON returns false and leaves
// o as it was.
bool Load(const std::string& json, QJsonObject& o) {
  QJsonParseError error{};
  QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  if (error.error != QJsonParseError::NoError || !d.isObject()) return false;
  o = d.object();
  return true;
}

// An absent value is written as null, so its key is still there.
QJsonValue Optional(const std::optional<double>& v) {
  return v ? QJsonValue(*v) : QJsonValue();
}
// Null, a missing key and a value of another type all give nullopt, so a condition that was not
// measured stays apart from a measured 0.
std::optional<double> Optional(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

// Matches the text against the names VerdictName gives, the same ones the writers store. A verdict
// missing from this list would be written but could not be read back. A missing key reads as empty
// text, and verdict is left alone when nothing matches.
bool ParseVerdict(const QJsonValue& v, Verdict& verdict) {
  for (Verdict x : {Verdict::NotRun, Verdict::Passed, Verdict::Failed, Verdict::Corrected})
    if (v.toString() == QLatin1String(verification::VerdictName(x))) return verdict = x, true;
  return false;
}

// kNone is not in the list because ResultObject leaves the key out for it; the caller looks for
// the key before calling.
bool ParseReadoutFault(const QJsonValue& v, verification::ReadoutFault& fault) {
  using verification::ReadoutFault;
  for (ReadoutFault x : {ReadoutFault::kNoAnswer, ReadoutFault::kGarbled})
    if (v.toString() == QLatin1String(verification::ReadoutFaultName(x))) return fault = x, true;
  return false;
}

// Keeps the raw bytes beside the fields decoded from the record, and the reader restores both from
// their own keys rather than working one out from the other. The 32-bit unsigned fields are
// widened to qint64, since a value such as 3000000000 does not fit an int.
QJsonObject DeviceJson(const MeterMemory& m) {
  QJsonArray raw;
  for (std::uint8_t b : m.Raw) raw.append(b);
  const TDeviceRecord& d = m.DeviceRecord;
  return QJsonObject{
      {"raw", raw},
      {"config", d.ConfigByte},
      {"weight_coefficient", qint64{d.WeightCoefficient}},
      {"serial", qint64{d.SerialNumber}},
      {"production", QJsonArray{d.ProductionYear, d.ProductionMonth, d.ProductionDay}},
      {"link_check", d.LinkCheckByte},
      {"volume_count", qint64{d.VolumeCount}},
      {"operating_time", qint64{d.OperatingTime}},
      {"pulse_weight_index", d.PulseWeightIndex},
      {"dn_index", m.DnIndex},
      {"has_display", m.HasDisplay},
      {"has_rs485", m.HasRs485}};
}

bool DeviceFromJson(const QJsonObject& o, MeterMemory& m) {
  const QJsonArray raw = o["raw"].toArray();
  const QJsonArray production = o["production"].toArray();
  // Both sizes are checked before anything is stored, so the indexing below stays in range and a
  // refused object leaves m untouched.
  if (raw.size() != kDeviceRecordReads || production.size() != 3) return false;
  for (int i = 0; i < kDeviceRecordReads; ++i)
    m.Raw[i] = static_cast<std::uint8_t>(raw[i].toInteger());
  TDeviceRecord& d = m.DeviceRecord;
  d.ConfigByte = static_cast<std::uint8_t>(o["config"].toInteger());
  d.WeightCoefficient = static_cast<std::uint32_t>(o["weight_coefficient"].toInteger());
  d.SerialNumber = static_cast<std::uint32_t>(o["serial"].toInteger());
  // Year, month and day are read by position, in the order DeviceJson puts them.
  d.ProductionYear = static_cast<std::uint8_t>(production[0].toInteger());
  d.ProductionMonth = static_cast<std::uint8_t>(production[1].toInteger());
  d.ProductionDay = static_cast<std::uint8_t>(production[2].toInteger());
  d.LinkCheckByte = static_cast<std::uint8_t>(o["link_check"].toInteger());
  d.VolumeCount = static_cast<std::uint32_t>(o["volume_count"].toInteger());
  d.OperatingTime = static_cast<std::uint32_t>(o["operating_time"].toInteger());
  d.PulseWeightIndex = static_cast<std::uint8_t>(o["pulse_weight_index"].toInteger());
  m.DnIndex = static_cast<int>(o["dn_index"].toInteger());
  m.HasDisplay = o["has_display"].toBool();
  m.HasRs485 = o["has_rs485"].toBool();
  return true;
}

// The verdict is stored by name, so stored records do not depend on the numeric values of the
// enum. ResultObject uses this form twice: for the zero stage and, when there is one, for the
// result after it.
QJsonObject ZeroJson(const verification::ZeroTimeResult& z) {
  QJsonArray differences;
  for (std::int32_t d : z.differences) differences.append(d);
  return QJsonObject{{"verdict", verification::VerdictName(z.verdict)},
                     {"extended_range", z.extended_range},
                     {"correction_read", z.correction_read},
                     {"differences", differences},
                     {"sum", z.sum},
                     {"ticks", z.ticks},
                     {"evaluated", z.evaluated},
                     {"error_ns", z.error_ns},
                     {"proposed_value", z.proposed_value},
                     {"correction_possible", z.correction_possible},
                     {"correction_proposed", qint64{z.correction_proposed}},
                     {"correction_written", z.correction_written}};
}

bool ZeroFromJson(const QJsonObject& o, verification::ZeroTimeResult& z) {
  if (!ParseVerdict(o["verdict"], z.verdict)) return false;
  z.extended_range = o["extended_range"].toBool();
  z.correction_read = static_cast<std::uint8_t>(o["correction_read"].toInteger());
  // The list is appended to below, so differences already in the target must go first.
  z.differences.clear();
  for (const QJsonValue& d : o["differences"].toArray())
    z.differences.push_back(static_cast<std::int32_t>(d.toInteger()));
  z.sum = static_cast<std::int32_t>(o["sum"].toInteger());
  z.ticks = static_cast<std::int32_t>(o["ticks"].toInteger());
  z.evaluated = o["evaluated"].toBool();
  z.error_ns = o["error_ns"].toDouble();
  z.proposed_value = o["proposed_value"].toDouble();
  z.correction_possible = o["correction_possible"].toBool();
  z.correction_proposed = static_cast<std::uint32_t>(o["correction_proposed"].toInteger());
  z.correction_written = o["correction_written"].toBool();
  return true;
}

// Each frame becomes a pair, so a counter of 500 read at clock 12.5 is stored as [500,12.5]. Both
// the chosen interval and its evaluation are stored, so reading does not compute them again.
QJsonObject TimeJson(const verification::TimeResult& t) {
  QJsonArray frames;
  for (const verification::CounterFrame& f : t.frames)
    frames.append(QJsonArray{qint64{f.counter}, f.clock});
  return QJsonObject{{"verdict", verification::VerdictName(t.verdict)},
                     {"frames", frames},
                     {"counter_changes", t.counter_changes},
                     {"interval_start", t.interval_start},
                     {"interval_end", t.interval_end},
                     {"elapsed", t.elapsed},
                     {"monotonic_used", t.monotonic_used},
                     {"error_percent", t.error_percent},
                     {"evaluated", t.evaluated}};
}

bool TimeFromJson(const QJsonObject& o, verification::TimeResult& t) {
  if (!ParseVerdict(o["verdict"], t.verdict)) return false;
  t.frames.clear();
  for (const QJsonValue& v : o["frames"].toArray()) {
    const QJsonArray f = v.toArray();
    // A frame without exactly two items fails the whole read, rather than entering the series with
    // a made-up zero.
    if (f.size() != 2) return false;
    t.frames.push_back({static_cast<std::uint32_t>(f[0].toInteger()), f[1].toDouble()});
  }
  t.counter_changes = static_cast<std::int32_t>(o["counter_changes"].toInteger());
  t.interval_start = o["interval_start"].toDouble();
  t.interval_end = o["interval_end"].toDouble();
  t.elapsed = o["elapsed"].toDouble();
  t.monotonic_used = o["monotonic_used"].toBool();
  t.error_percent = o["error_percent"].toDouble();
  t.evaluated = o["evaluated"].toBool();
  return true;
}

QJsonObject ResultObject(const VerificationRecord& r) {
  const rt::TimeOfDay& c = r.started_clock;
  // These keys are written whatever the stages did: a run that never read a device still carries a
  // device object, which ResultFromObject requires.
  QJsonObject o{{"port", r.port},
                {"started_at", qint64{r.started_at}},
                {"ended_at", qint64{r.ended_at}},
                {"started_clock", QJsonArray{c.Hour, c.Min, c.Sec, c.Hundredths}},
                {"zero_stage_chosen", r.zero_stage_chosen},
                {"time_stage_chosen", r.time_stage_chosen},
                {"cancelled", r.cancelled},
                {"stage_limit", r.stage_limit},
                {"device_read", r.device_read},
                {"device", DeviceJson(r.device)},
                {"link", verification::VerdictName(r.link)},
                {"zero", ZeroJson(r.zero)},
                {"time", TimeJson(r.time)}};
  // Left out when no weight was written, which the reader tells apart from a written index of 0.
  if (r.pulse_weight_written) o["pulse_weight_written"] = *r.pulse_weight_written;
  if (r.zero_after) o["zero_after"] = ZeroJson(*r.zero_after);
  // Only a readout that failed says why, so records without a fault read as they always have.
  if (r.readout_fault != verification::ReadoutFault::kNone)
    o["readout_fault"] = verification::ReadoutFaultName(r.readout_fault);
  if (r.link_fault != verification::LinkFault::None)
    o["link_fault"] = verification::LinkFaultName(r.link_fault);
  return o;
}

// Starts from a fresh record, so keys absent from the object leave defaults and not values of an
// earlier read. The two faults are treated differently: an unknown readout_fault fails the read,
// while an unknown link_fault leaves the default.
bool ResultFromObject(const QJsonObject& o, VerificationRecord& r) {
  r = VerificationRecord{};
  const QJsonArray clock = o["started_clock"].toArray();
  // A missing clock reads as an empty array and is refused here too.
  if (clock.size() != 4) return false;
  r.port = static_cast<std::int32_t>(o["port"].toInteger());
  r.started_at = o["started_at"].toInteger();
  r.ended_at = o["ended_at"].toInteger();
  r.started_clock = {static_cast<int>(clock[0].toInteger()), static_cast<int>(clock[1].toInteger()),
                     static_cast<int>(clock[2].toInteger()),
                     static_cast<int>(clock[3].toInteger())};
  r.zero_stage_chosen = o["zero_stage_chosen"].toBool();
  r.time_stage_chosen = o["time_stage_chosen"].toBool();
  r.cancelled = o["cancelled"].toBool();
  r.stage_limit = o["stage_limit"].toBool();  // absent in records of earlier versions
  r.device_read = o["device_read"].toBool();
  if (o.contains("pulse_weight_written"))
    r.pulse_weight_written = static_cast<int>(o["pulse_weight_written"].toInteger());
  if (o.contains("readout_fault") && !ParseReadoutFault(o["readout_fault"], r.readout_fault))
    return false;
  // emplace creates the optional result and hands it over to be filled in place; without the key
  // zero_after stays empty.
  if (o.contains("zero_after") && !ZeroFromJson(o["zero_after"].toObject(), r.zero_after.emplace()))
    return false;
  // Records made before the reason was kept have none.
  for (verification::LinkFault f :
       {verification::LinkFault::PortNotOpened, verification::LinkFault::NoAnswer,
        verification::LinkFault::WrongAnswer})
    if (o["link_fault"].toString() == QLatin1String(verification::LinkFaultName(f)))
      r.link_fault = f;
  // These four parts are required. A missing device becomes an empty object, whose production
  // array has size 0 instead of 3, so the read fails. The checks stop at the first failure,
  // leaving the later parts at their defaults.
  return DeviceFromJson(o["device"].toObject(), r.device) && ParseVerdict(o["link"], r.link) &&
         ZeroFromJson(o["zero"].toObject(), r.zero) && TimeFromJson(o["time"].toObject(), r.time);
}

// Each key only when there is something to keep, so records made before it was kept read, and
// are written, as they always were.
void PutMeansAndClock(const LabData& lab, QJsonObject& o) {
  if (!lab.means_entries.empty()) {
    QJsonArray entries;
    for (const MeansEntry& e : lab.means_entries)
      entries.append(QJsonObject{{"name_type", Q(e.name_type)},
                                 {"serial", Q(e.serial)},
                                 {"registry_number", Q(e.registry_number)},
                                 {"certificate", Q(e.certificate)},
                                 {"valid_until", Q(e.valid_until)}});
    o["means_entries"] = entries;
  }
  // The test is for presence, so an id of 0 would be written as well.
  if (lab.zero_after_record) o["zero_after_record"] = qint64{*lab.zero_after_record};
  if (lab.pc_clock)
    o["pc_clock"] = QJsonObject{{"synchronised", lab.pc_clock->synchronised},
                                {"esterror_us", qint64{lab.pc_clock->esterror_us}},
                                {"maxerror_us", qint64{lab.pc_clock->maxerror_us}}};
}

// Appends to the entries without clearing them, so it relies on LabFromObject having reset lab. A
// missing means_entries reads as an empty array and adds nothing.
void GetMeansAndClock(const QJsonObject& o, LabData& lab) {
  for (const QJsonValue& v : o["means_entries"].toArray()) {
    const QJsonObject e = v.toObject();
    // The values are matched by position, so their order must follow the members of MeansEntry.
    lab.means_entries.push_back({S(e["name_type"]), S(e["serial"]), S(e["registry_number"]),
                                 S(e["certificate"]), S(e["valid_until"])});
  }
  if (o.contains("zero_after_record")) lab.zero_after_record = o["zero_after_record"].toInteger();
  if (o.contains("pc_clock")) {
    const QJsonObject c = o["pc_clock"].toObject();
    // Built only when the key is there: an unknown clock state stays empty instead of reading as
    // one that is not synchronised with zero error.
    lab.pc_clock = PcClockState{c["synchronised"].toBool(), c["esterror_us"].toInteger(),
                                c["maxerror_us"].toInteger()};
  }
}

// The three conditions keep their keys even when unmeasured, with null as the value, unlike the
// keys PutMeansAndClock adds only when there is something to store.
QJsonObject LabObject(const LabData& lab) {
  QJsonArray means;
  for (const std::string& m : lab.means) means.append(Q(m));
  QJsonObject o{{"organisation", Q(lab.organisation)},
                {"verifier", Q(lab.verifier)},
                {"owner", Q(lab.owner)},
                {"methodology", Q(lab.methodology)},
                {"kind", KindText(lab.kind)},
                {"means", means},
                {"temperature_c", Optional(lab.conditions.temperature_c)},
                {"pressure_kpa", Optional(lab.conditions.pressure_kpa)},
                {"humidity_percent", Optional(lab.conditions.humidity_percent)}};
  PutMeansAndClock(lab, o);
  return o;
}

bool LabFromObject(const QJsonObject& o, LabData& lab) {
  lab = LabData{};
  lab.organisation = S(o["organisation"]);
  lab.verifier = S(o["verifier"]);
  lab.owner = S(o["owner"]);
  lab.methodology = S(o["methodology"]);
  for (const QJsonValue& m : o["means"].toArray()) lab.means.push_back(S(m));
  lab.conditions.temperature_c = Optional(o["temperature_c"]);
  lab.conditions.pressure_kpa = Optional(o["pressure_kpa"]);
  lab.conditions.humidity_percent = Optional(o["humidity_percent"]);
  GetMeansAndClock(o, lab);
  // The kind is parsed last, so the other fields are already filled when an unknown kind makes the
  // read fail.
  return ParseKind(S(o["kind"]), lab.kind);
}

QJsonObject StampObject(const Stamp& s) {
  return QJsonObject{{"utc_ms", qint64{s.utc_ms}}, {"offset_s", s.offset_s}};
}
// Checks nothing: a missing or malformed stamp becomes 0 ms with offset 0, which is the start of
// 1970 in UTC. Callers for which absence matters look for the key first, as RecordFromJson does
// for "ended".
Stamp StampFrom(const QJsonValue& v) {
  const QJsonObject o = v.toObject();
  return {o["utc_ms"].toInteger(), static_cast<std::int32_t>(o["offset_s"].toInteger())};
}

}  // namespace

std::string ResultToJson(const VerificationRecord& result) {
  return Dump(ResultObject(result));
}

// Text that is not a JSON object leaves result unchanged; once it parses, result is reset before
// it is filled.
bool ResultFromJson(const std::string& json, VerificationRecord& result) {
  QJsonObject o;
  return Load(json, o) && ResultFromObject(o, result);
}

std::string LabToJson(const LabData& lab) {
  return Dump(LabObject(lab));
}

bool LabFromJson(const std::string& json, LabData& lab) {
  QJsonObject o;
  return Load(json, o) && LabFromObject(o, lab);
}

// No approval is the empty string rather than "{}" or "null", and ApprovalFromJson turns that back
// into an empty optional.
std::string ApprovalToJson(const std::optional<Approval>& approval) {
  if (!approval) return "";
  return Dump(QJsonObject{
      {"name", Q(approval->name)}, {"user", Q(approval->user)}, {"at", StampObject(approval->at)}});
}

bool ApprovalFromJson(const std::string& json, std::optional<Approval>& approval) {
  // Reset before any check, so a failed read leaves no approval rather than the former one.
  approval.reset();
  if (json.empty()) return true;
  QJsonObject o;
  // An object without a name in text form is refused; user and time are not checked.
  if (!Load(json, o) || !o["name"].isString()) return false;
  approval = Approval{S(o["name"]), S(o["user"]), StampFrom(o["at"])};
  return true;
}

std::string RecordToJson(const Record& r) {
  QJsonObject o{{"id", qint64{r.id}},
                {"uid", Q(r.uid)},
                {"version", r.version},
                {"reason", Q(r.reason)},
                {"state", StateName(r.state)},
                {"started", StampObject(r.started)},
                {"device_path", Q(r.place.device_path)},
                {"program_version", Q(r.place.program_version)},
                {"host", Q(r.place.host)},
                {"process", Q(r.place.process)},
                {"user", Q(r.place.user)},
                {"lab", LabObject(r.lab)},
                {"result", ResultObject(r.result)}};
  // The optional parts get a key only when set, and RecordFromJson tests for previous_id and ended
  // by the presence of that key.
  if (r.previous_id) o["previous_id"] = qint64{*r.previous_id};
  if (r.ended) o["ended"] = StampObject(*r.ended);
  if (!r.protocol_number.empty()) o["protocol_number"] = Q(r.protocol_number);
  // Stored as a string that itself holds JSON, not as a nested object. The reader passes that
  // string to ApprovalFromJson, so both sides must keep this form.
  if (r.approval) o["approval"] = Q(ApprovalToJson(r.approval));
  return Dump(o);
}

bool RecordFromJson(const std::string& json, Record& r) {
  QJsonObject o;
  if (!Load(json, o)) return false;
  // Comes after parsing, so unreadable text leaves r as it was, while a later failure leaves it
  // partly filled.
  r = Record{};
  r.id = o["id"].toInteger();
  r.uid = S(o["uid"]);
  // A record without a version number counts as version 1.
  r.version = static_cast<int>(o["version"].toInteger(1));
  if (o.contains("previous_id")) r.previous_id = o["previous_id"].toInteger();
  r.reason = S(o["reason"]);
  r.started = StampFrom(o["started"]);
  if (o.contains("ended")) r.ended = StampFrom(o["ended"]);
  // Matched by position: the order must follow the members of place.
  r.place = {S(o["device_path"]), S(o["program_version"]), S(o["host"]), S(o["process"]),
             S(o["user"])};
  r.protocol_number = S(o["protocol_number"]);
  if (!ApprovalFromJson(S(o["approval"]), r.approval)) return false;
  // A record needs a uid, and its state, laboratory data and result must all read. The chain stops
  // at the first that does not, so a record without a uid is refused before its larger parts are
  // read.
  return !r.uid.empty() && ParseState(S(o["state"]), r.state) &&
         LabFromObject(o["lab"].toObject(), r.lab) &&
         ResultFromObject(o["result"].toObject(), r.result);
}

}  // namespace records
