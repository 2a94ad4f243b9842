// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

// Runs a program with posix_spawn and talks to it through pipes. The waiting calls loop over Pump
// until a deadline; it polls both outputs and the pidfd, lets Drain append what arrived to text_
// and lets Reap collect the exit. Output and exit are tracked apart, since a child can end with
// text still in the pipe or close its output and run on. The pid is signalled only while running_
// is true, because after Reap the system may give the number to another process.
extern char** environ;

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// No limit becomes the farthest time point, without adding it to the present time, which could
// overflow.
Clock::time_point Deadline(Child::Limit limit) {
  if (limit == Child::kNoLimit) return Clock::time_point::max();
  return Clock::now() + limit;
}

// Fits the range of poll: a deadline in the past gives 0, since a negative number would mean
// waiting without end, and a distant one gives INT_MAX, after which the callers simply go round
// again.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// This process's environment with `own` replacing the variables it names, then those of `own`
// that have a value ("NAME" alone takes NAME away).
std::vector<std::string> Environment(const std::vector<std::string>& own) {
  // Both "PATH=/bin" and "PATH" give "PATH": without a '=' find returns npos and the whole text is
  // kept.
  auto name_of = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& o : own) replaced |= name_of(o) == name_of(*e);
    if (!replaced) environment.emplace_back(*e);
  }
  for (const std::string& o : own)
    if (o.find('=') != std::string::npos) environment.push_back(o);
  return environment;
}

// The pointers lead into the strings, which must stay unchanged until the spawn is done. The null
// at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Standard output or error (`fd`) as `file` says (see ChildOptions); `pipe_end` is the child's
// end of the pipe for "".
void Direct(posix_spawn_file_actions_t* actions, int fd, const std::string& file, int pipe_end) {
  if (file.empty())
    posix_spawn_file_actions_adddup2(actions, pipe_end, fd);
  else if (file == "-")
    posix_spawn_file_actions_addclose(actions, fd);
  else
    posix_spawn_file_actions_addopen(actions, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = options.only_env ? options.env : Environment(options.env);
  std::vector<char*> arg_pointers = Pointers(args), env_pointers = Pointers(environment);

  // Every end is close-on-exec: only the ones put in place as 0, 1 and 2 reach the child.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Only the pipes asked for are made, and the first failure stops the rest. Ends that were not
  // made stay -1, which the closing code below skips.
  const bool pipes_made = (!options.input || ::pipe2(in, O_CLOEXEC) == 0) &&
                          (!options.out_file.empty() || ::pipe2(out, O_CLOEXEC) == 0) &&
                          (!options.err_file.empty() || ::pipe2(err, O_CLOEXEC) == 0);
  if (pipes_made && !args.empty()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so relative output files are opened inside
    // this directory.
    if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
    if (options.input)
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    Direct(&actions, 1, options.out_file, out[1]);
    Direct(&actions, 2, options.err_file, err[1]);
    running_ = ::posix_spawnp(&pid_, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                              env_pointers.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A failed start is not thrown: the object just counts as not running, and the waiting calls
  // return once they find the streams ended.
  if (!running_) pid_ = -1;
  // These are the child's ends. If this process kept the writing ends open, reading would never
  // reach the end of the output.
  for (int fd : {in[0], out[1], err[1]})
    if (fd >= 0) ::close(fd);
  in_fd_ = in[1];
  fd_[kOut] = out[0];
  fd_[kErr] = err[0];
  // Read without blocking: once the child has ended, what it wrote is taken and no more awaited
  // (a process it started might hold the pipe open).
  for (int fd : fd_)
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  // A pidfd becomes readable when the process ends, so one poll can watch output and exit
  // together. Where the kernel lacks the call this is -1 and Pump asks at intervals.
  if (running_) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  if (running_) Kill();
  for (int fd : {in_fd_, fd_[kOut], fd_[kErr], pidfd_})
    if (fd >= 0) ::close(fd);
}

// A single write, which waits while the pipe is full. False can also mean that only part of the
// text went in.
bool Child::Write(const std::string& text) {
  if (in_fd_ < 0) return false;
  return ::write(in_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Reads until the pipe is empty for now (EAGAIN) or finished. At the end, or on another error, the
// descriptor becomes -1, which the waiting loops take as the end of the stream; the collected text
// stays.
void Child::Drain(Stream stream) {
  int& fd = fd_[stream];
  while (fd >= 0) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text_[stream].append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || errno != EAGAIN) {
        ::close(fd);
        fd = -1;
      }
      return;
    }
  }
}

// An exit with code 3 gives status_ 3 and end_signal_ 0; death by SIGTERM gives -1 and 15. A
// waitpid that fails also ends the running state, with -1 and 0, so that no caller waits for ever.
bool Child::Reap(bool block) {
  int raw = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &raw, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == 0) return false;  // still running
  running_ = false;
  status_ = done == pid_ && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  end_signal_ = done == pid_ && WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return true;
}

bool Child::Pump(int millis) {
  if (!running_ && fd_[kOut] < 0 && fd_[kErr] < 0) return false;
  // Without a pidfd the end is only seen by asking now and then.
  if (running_ && pidfd_ < 0) millis = std::min(millis, 10);
  // poll ignores negative descriptors and leaves their revents 0, so an ended stream can keep its
  // place.
  pollfd fds[3] = {{fd_[kOut], POLLIN, 0}, {fd_[kErr], POLLIN, 0}, {-1, POLLIN, 0}};
  if (running_) fds[2].fd = pidfd_;
  if (::poll(fds, 3, millis) < 0 && errno != EINTR) return false;
  // Tests for any event, not just POLLIN: a closed pipe may report only a hang-up, and Drain has
  // to see that to mark the end.
  for (Stream s : {kOut, kErr})
    if (fds[s].revents != 0) Drain(s);
  // With a readable pidfd the child has ended and a blocking wait returns at once; without one,
  // the wait must not block.
  if (running_ && (pidfd_ < 0 || fds[2].revents != 0)) Reap(pidfd_ >= 0);
  return running_ || fd_[kOut] >= 0 || fd_[kErr] >= 0;
}

// Lines that are refused are used up as well: the next call starts after them. With a limit of 0
// only text already collected is searched.
std::optional<std::string> Child::NextLine(Stream stream,
                                           const std::function<bool(const std::string&)>& wanted,
                                           Limit limit) {
  const std::string& text = text_[stream];
  std::size_t& offered = offered_[stream];
  const auto deadline = Deadline(limit);
  for (;;) {
    // With "a\nbc" collected, "a" is offered and the mark moves to 2; "bc" waits for its newline
    // and is never offered if the stream ends first.
    for (std::size_t end; (end = text.find('\n', offered)) != std::string::npos;) {
      std::string line = text.substr(offered, end - offered);
      offered = end + 1;
      if (wanted(line)) return line;
    }
    // Every line of a stream that has ended was offered.
    const int left = MillisLeft(deadline);
    if (fd_[stream] < 0 || left == 0) return std::nullopt;
    Pump(left);
  }
}

bool Child::WaitForLine(const std::function<bool(const std::string&)>& wanted, Limit limit) {
  return NextLine(kOut, wanted, limit).has_value();
}

std::string Child::AwaitOutputLine(const std::string& prefix, Limit limit) {
  auto starts = [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; };
  return NextLine(kOut, starts, limit).value_or("");
}

std::string Child::AwaitErrorLine(const std::string& prefix, Limit limit) {
  auto starts = [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; };
  return NextLine(kErr, starts, limit).value_or("");
}

// Looks from the start of the text and leaves the mark of NextLine alone, so it can be called
// again with the same answer. Gives "" if no full line comes within five seconds.
std::string Child::FirstLineOf(Stream stream) {
  const std::string& text = text_[stream];
  const auto deadline = Deadline(std::chrono::seconds(5));
  for (int left; text.find('\n') == std::string::npos && fd_[stream] >= 0 &&
                 (left = MillisLeft(deadline)) > 0;)
    Pump(left);
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

std::string Child::FirstLine() {
  return FirstLineOf(kOut);
}

std::string Child::FirstErrorLine() {
  return FirstLineOf(kErr);
}

void Child::Signal(int signal) {
  if (running_) ::kill(pid_, signal);
}

// Signal 0 sends nothing and only waits. Once the child has ended, another call leaves timed_out_
// and the status as they were.
int Child::Stop(int signal, Limit limit) {
  if (running_) {
    if (signal != 0) ::kill(pid_, signal);
    timed_out_ = false;
  }
  const auto deadline = Deadline(limit);
  while (running_) {
    const int left = MillisLeft(deadline);
    if (left == 0) {
      timed_out_ = true;
      Kill();
      break;
    }
    Pump(left);
  }
  // The exit can be seen before the last output was read; this takes what is in the pipes without
  // waiting for more.
  for (Stream s : {kOut, kErr}) Drain(s);
  return status_;
}

// SIGKILL cannot be caught, so the blocking Reap comes back. The status is -1 even if the child
// had exited by itself just before.
void Child::Kill() {
  if (!running_) return;
  ::kill(pid_, SIGKILL);
  Reap(true);
  status_ = -1;
}

// Text already read is kept. With no reader left, the child's next write to its output fails or
// raises SIGPIPE.
void Child::CloseOut() {
  if (fd_[kOut] >= 0) ::close(fd_[kOut]);
  fd_[kOut] = -1;
}

// Gives 0 once the child was collected. The search is for the last ')', as a command name may
// contain one itself. At 100 ticks a second, 250 user and 50 system ticks make 3.0.
double Child::CpuSeconds() const {
  if (!running_) return 0;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stat.empty()) return 0;
  // After the command name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace test
