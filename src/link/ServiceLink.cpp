// The service link: wake-up on the modem lines, single-byte reads and writes, release. Every
// operation blocks the main thread for its fixed time; none waits for an answer or checks one.
#include "link/DeviceRecord.h"
#include "platform/rt/Runtime.h"
#include "resources/Texts.h"
#include "shell/ZRpovMain.h"

namespace {
constexpr char kReadSettings = static_cast<char>(0x88);
constexpr char kReadCounters = static_cast<char>(0x99);
constexpr char kWrite = static_cast<char>(0xEE);
constexpr char kEnd = static_cast<char>(0xFF);
constexpr char kModeRegisterAddress = 0x11;

char LowByte(int value) {
  return static_cast<char>(static_cast<unsigned>(value) & 0xFF);
}
}  // namespace

// Always opens the port afresh (setting the number closes it), then wakes the meter: DTR on,
// an RTS pulse (off 200 ms, on 2500 ms), off for 1500 ms. 4200 ms whether the open succeeded or
// not.
void TForm1::OpenLink(int port) {
  CommPort1->SetComNumber(port);
  if (!CommPort1->Open()) CommPort1->SetOpen(true);
  CommPort1->SetDTR(true);
  CommPort1->SetRTS(false);
  rt::Sleep(200);
  CommPort1->SetRTS(true);
  rt::Sleep(2500);
  CommPort1->SetRTS(false);
  rt::Sleep(1500);
}

namespace {
// The meter answers a read with three bytes within 100 ms; the third is the value. The answer
// buffer starts zeroed, so a meter that sends fewer than three bytes reads as 0, never as the
// link-check value.
std::uint8_t Read(TCommPort& port, char request, int address) {
  if (!port.Open()) return 0;
  port.FlushInBuffer();
  rt::Sleep(20);
  port.PutChar(request);
  rt::Sleep(20);
  port.PutChar(LowByte(address));
  rt::Sleep(100);
  char answer[3] = {0, 0, 0};
  port.GetBlock(answer, 3);
  return static_cast<std::uint8_t>(answer[2]);
}
}  // namespace

std::uint8_t TForm1::ReadSetting(int address) {
  return Read(*CommPort1, kReadSettings, address);
}

std::uint8_t TForm1::ReadCounter(int address) {
  return Read(*CommPort1, kReadCounters, address);
}

void TForm1::WriteSetting(int address, int value) {
  if (!CommPort1->Open()) return;
  CommPort1->PutChar(kWrite);
  rt::Sleep(50);
  CommPort1->PutChar(LowByte(address));
  rt::Sleep(50);
  CommPort1->PutChar(LowByte(value));
  rt::Sleep(200);
}

// Wakes the meter itself, writes the release value into the mode register, sends the end byte
// and closes the port, which still sends the queued end byte. 4800 ms in every case.
void TForm1::CloseLink(int port, int release_value) {
  OpenLink(port);
  CommPort1->PutChar(kWrite);
  rt::Sleep(50);
  CommPort1->PutChar(kModeRegisterAddress);
  rt::Sleep(50);
  CommPort1->PutChar(LowByte(release_value));
  rt::Sleep(500);
  CommPort1->PutChar(kEnd);
  CommPort1->SetOpen(false);
}

// The pauses that follow keep the window from painting: the status is repainted before them.
void TForm1::OpenLinkShowingStatus(bool repaint) {
  SetStatus(texts::kStatusConnect);
  if (repaint) StatusBar1->Repaint();
  OpenLink(PortNumber);
  SetStatus("");
}

void TForm1::CloseLinkShowingStatus(bool repaint) {
  SetStatus(texts::kStatusDisconnect);
  if (repaint) StatusBar1->Repaint();
  CloseLink(PortNumber, ReleaseValue());
  SetStatus("");
}
