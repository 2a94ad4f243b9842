// SPDX-License-Identifier: GPL-3.0-or-later
// The window's first paint: the wall time from starting `zrpov --simulate` to the moment its whole
// window has reached the screen of an X server, and the program's resident memory at that moment.
//
// The benchmark starts its own Xvfb (the server picks a free display) and watches the screen from
// outside with the X damage extension: a damage object on the root window reports every rectangle
// any client draws. A launch ends when the program's top-level window ("ZR-100 поверка") is mapped
// and the rectangles drawn since then cover all of it. The program is not instrumented; it is
// ended with SIGTERM after each launch. No window manager runs, so the figure is the program's own
// start-up: process start, Qt and fonts, the form and its widgets, the first frame.
//
// Figures (median of the launches): first_paint_seconds, window_rss_mb (VmRSS, MiB).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks/FigureMain.h"

// Xlib defines macros (None, Status, Bool) that must come after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCaption = "ZR-100 поверка";
constexpr int kLaunches = 7;
constexpr auto kLaunchLimit = std::chrono::seconds(30);

// Xvfb on a display it chooses itself; ended (SIGTERM, then reaped) on destruction.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Empty when the server did not start.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Whether the child has ended, without reaping it (the caller still ends and reaps it).
bool Exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

double RssMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

struct Launch {
  double seconds = 0;
  double rss_mib = 0;
};

class ScreenWatch {
 public:
  explicit ScreenWatch(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (dpy_ == nullptr) return;
    int error_base = 0;
    if (!XDamageQueryExtension(dpy_, &damage_event_, &error_base)) return;
    root_ = DefaultRootWindow(dpy_);
    net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    damage_ = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
    XSync(dpy_, False);
    ok_ = true;
  }
  ~ScreenWatch() {
    if (dpy_ == nullptr) return;
    if (ok_) XDamageDestroy(dpy_, damage_);
    XCloseDisplay(dpy_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool Ok() const { return ok_; }

  // Starts the program and waits until its window is mapped and fully drawn; nullopt when it
  // exited first or took longer than the limit. The program is ended before this returns.
  std::optional<Launch> Measure(const std::string& workdir) {
    const Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(workdir.c_str()) != 0) _exit(127);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(ZRPOV_PROGRAM, "zrpov", "--simulate", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::optional<Launch> result;
    if (pid > 0) {
      result = WaitForPaint(pid, start);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return result;
  }

 private:
  std::optional<Launch> WaitForPaint(pid_t pid, Clock::time_point start) {
    Window window = None;
    XRectangle bounds{};
    Region drawn = XCreateRegion();
    std::optional<Launch> result;
    while (!result) {
      if (XPending(dpy_) == 0) {
        if (Clock::now() - start > kLaunchLimit || Exited(pid)) break;
        pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&fd, 1, 100);
        continue;
      }
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == MapNotify && window == None && IsOurWindow(event.xmap.window)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, event.xmap.window, &a) == 0) continue;
        window = event.xmap.window;
        bounds = {static_cast<short>(a.x), static_cast<short>(a.y),
                  static_cast<unsigned short>(a.width), static_cast<unsigned short>(a.height)};
      } else if (event.type == damage_event_ + XDamageNotify && window != None) {
        auto& damage = reinterpret_cast<XDamageNotifyEvent&>(event);
        XUnionRectWithRegion(&damage.area, drawn, drawn);
        if (XRectInRegion(drawn, bounds.x, bounds.y, bounds.width, bounds.height) == RectangleIn)
          result = Launch{std::chrono::duration<double>(Clock::now() - start).count(), RssMiB(pid)};
      }
    }
    XDestroyRegion(drawn);
    return result;
  }

  bool IsOurWindow(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, net_wm_name_, 0, 256, False, utf8_, &type, &format, &count,
                           &after, &data) != Success)
      return false;
    bool ours = data != nullptr && std::string(reinterpret_cast<char*>(data), count) == kCaption;
    if (data != nullptr) XFree(data);
    return ours;
  }

  Display* dpy_;
  Window root_ = None;
  Atom net_wm_name_ = None;
  Atom utf8_ = None;
  Damage damage_ = None;
  int damage_event_ = 0;
  bool ok_ = false;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_WindowFirstPaint(benchmark::State& state) {
  Xvfb server;
  if (server.Display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  ScreenWatch screen(server.Display());
  if (!screen.Ok()) {
    state.SkipWithError("no X display with the damage extension");
    return;
  }
  // The program keeps its port choice in the working directory: a fresh one, removed afterwards.
  std::string workdir = (std::filesystem::temp_directory_path() / "zrpov-first-paint-XXXXXX");
  if (mkdtemp(workdir.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::vector<double> seconds, rss;
  for (auto _ : state) {
    for (int i = 0; i < kLaunches; ++i) {
      std::optional<Launch> launch = screen.Measure(workdir);
      if (!launch) break;
      seconds.push_back(launch->seconds);
      rss.push_back(launch->rss_mib);
    }
    if (seconds.size() != kLaunches) {
      state.SkipWithError("the window did not appear");
      break;
    }
    state.SetIterationTime(Median(seconds));
  }
  std::filesystem::remove_all(workdir);
  if (seconds.size() != kLaunches) return;
  state.counters["launches"] = kLaunches;
  state.counters["fastest_s"] = *std::min_element(seconds.begin(), seconds.end());
  state.counters["slowest_s"] = *std::max_element(seconds.begin(), seconds.end());
  state.counters["figure:first_paint_seconds"] = Median(seconds);
  state.counters["figure:window_rss_mb"] = Median(rss);
}
BENCHMARK(BM_WindowFirstPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

ZRPOV_BENCH_MAIN()
