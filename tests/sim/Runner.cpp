// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "records/model/Conclusion.h"
#include "sim/Properties.h"
#include "sim/SimRun.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// mkdtemp rewrites the X's in place, so the string becomes the real path. Each forked worker calls
// this for itself and gets a folder of its own; if none can be made, the process exits with status
// 2.
std::string NewFolder() {
  std::string folder = (fs::temp_directory_path() / "zrpov-sim-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("zrpov-sim: cannot make a scratch folder");
    std::exit(2);
  }
  return folder;
}

std::string ReplayCommand(const RunnerOptions& o, std::uint64_t seed) {
  return o.program + " --seed=" + std::to_string(seed) + " --transcript --trace";
}

// The runs alone of healthy meters, kept while the worker lives: many seeds draw the same.
class AloneRuns {
 public:
  explicit AloneRuns(const std::string& folder) : folder_(folder) {}
  Outcome Get(const Scenario& scenario, std::size_t index) {
    Scenario alone = Alone(scenario, index);
    alone.options.no_record = true;
    alone.seed = 0;
    const MeterPlan& m = alone.meters[0];
    // Text() leaves out the profile's seed and counter period, so both join the key; without them
    // two meters differing only there would share an outcome. Text() does print the scenario's
    // seed, which is set to 0 above so that equal meters from different seeds match.
    const std::string key = alone.Text() + std::to_string(m.profile.seed) + "/" +
                            std::to_string(m.profile.counter_period);
    if (auto it = kept_.find(key); it != kept_.end()) return it->second;
    // Bounds the memory: a miss with more than 2000 outcomes kept drops them all, and they are run
    // again when next asked for.
    if (kept_.size() > 2000) kept_.clear();
    return kept_[key] = RunScenario(alone, folder_);
  }

 private:
  std::string folder_;
  std::map<std::string, Outcome> kept_;
};

struct Worker {
  pid_t pid = -1;
  int pipe = -1;
  std::string buffer;
  std::uint64_t running = 0;  // the seed started and not done
  // True from a seed's "start" line to its "done" line. If it is still true when the pipe ends,
  // the process died in that seed.
  bool busy = false;
};

// Does not return: it ends in _Exit, since a return would carry the child on into the parent's
// fork loop.
void WorkerMain(const RunnerOptions& o, int index, int jobs, int pipe, int& argc, char** argv) {
  const std::string folder = NewFolder();
  PrepareProcess(folder, argc, argv);
  if (o.threads) UseHandover(rt::SimRuntime::Handover::Threads);
  auto say = [pipe](const std::string& line) {
    const std::string text = line + "\n";
    if (::write(pipe, text.data(), text.size()) < 0) std::_Exit(2);
  };
  // Each worker strides by `jobs`, so no two share a seed: from 1 with 4 jobs, worker 1 runs 2, 6,
  // 10 and so on.
  for (std::uint64_t seed = o.from + static_cast<std::uint64_t>(index); seed < o.from + o.count;
       seed += static_cast<std::uint64_t>(jobs)) {
    // Sent before the alarm is set, so that the parent knows which seed was under way when SIGALRM
    // ends a hung worker.
    say("start " + std::to_string(seed));
    ::alarm(static_cast<unsigned>(o.hang_seconds));
    for (const std::string& v : CheckSeed(seed, folder))
      say("violation " + std::to_string(seed) + " " + v);
    ::alarm(0);
    say("done " + std::to_string(seed));
  }
  std::error_code ignored;
  // Moves out of the scratch folder, in case it is the working directory, before deleting it. A
  // failed clean-up does not change the exit status.
  fs::current_path("/", ignored);
  fs::remove_all(folder, ignored);
  std::_Exit(0);
}

std::string Summary(const Outcome& outcome) {
  std::ostringstream text;
  for (const PortOutcome& p : outcome.ports) {
    text << p.name << ": " << p.result_line << "; records:";
    for (const records::Record& r : outcome.records)
      if (r.place.device_path == p.name)
        text << ' ' << records::StateName(r.state) << ' '
             << records::FitnessText(records::FindingOf(r).fitness);
    std::map<std::string, int> said;
    for (const records::Notice& n : p.notices) {
      // Indexed by the notice's kind, so the order here must follow that enumeration.
      static const char* const kNames[] = {"stored", "spooled", "lost", "replayed", "updated"};
      ++said[kNames[static_cast<int>(n.kind)]];
    }
    text << "; notices:";
    for (const auto& [kind, count] : said) text << ' ' << kind << ' ' << count;
    text << '\n';
  }
  return text.str();
}

}  // namespace

std::vector<std::string> CheckSeed(std::uint64_t seed, const std::string& folder,
                                   std::string* transcript, std::string* traces,
                                   std::string* summary) {
  // Built on the first call and kept for the process, with the first call's folder; later calls
  // should pass the same one.
  static AloneRuns alone_runs(folder);
  const Scenario scenario = DrawScenario(seed);
  const Outcome outcome = RunScenario(scenario, folder);
  if (transcript != nullptr) *transcript = outcome.transcript;
  if (summary != nullptr) *summary = Summary(outcome);
  // Traces are appended, port after port, while the transcript and summary are overwritten, so the
  // caller starts with an empty string.
  if (traces != nullptr)
    for (const PortOutcome& p : outcome.ports) *traces += p.trace;
  std::vector<std::string> lines;
  for (const Violation& v : CheckProperties(
           scenario, outcome, [&](std::size_t i) { return alone_runs.Get(scenario, i); }))
    lines.push_back(v.property + ": " + v.text);
  return lines;
}

int ReplaySeed(std::uint64_t seed, const RunnerOptions& o, int& argc, char** argv, std::FILE* out) {
  const std::string folder = NewFolder();
  PrepareProcess(folder, argc, argv);
  std::fputs(DrawScenario(seed).Text().c_str(), out);
  std::string transcript, traces, summary;
  const std::vector<std::string> violations =
      CheckSeed(seed, folder, &transcript, &traces, &summary);
  if (o.transcript) std::fprintf(out, "--- transcript\n%s", transcript.c_str());
  if (o.trace) std::fprintf(out, "--- trace\n%s", traces.c_str());
  std::fprintf(out, "--- outcome\n%s", summary.c_str());
  std::fprintf(out, "--- %zu violation%s\n", violations.size(), violations.size() == 1 ? "" : "s");
  for (const std::string& v : violations) std::fprintf(out, "%s\n", v.c_str());
  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(folder, ignored);
  return static_cast<int>(violations.size());
}

// Forks the workers, then reads their pipes in one loop until all have closed. Workers only send
// lines; counting, judging a dead worker and printing are done here, so the output is not
// interleaved.
int RunSeeds(const RunnerOptions& o, int&, char** argv, std::FILE* out) {
  const auto start = std::chrono::steady_clock::now();
  int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::thread::hardware_concurrency());
  jobs = std::max(1, std::min<int>(jobs, static_cast<int>(o.count)));
  // Text still buffered at the fork would be copied into each child and could be printed twice.
  std::fflush(out);
  std::vector<Worker> workers(static_cast<std::size_t>(jobs));
  for (int i = 0; i < jobs; ++i) {
    int fds[2];
    if (::pipe(fds) != 0) {
      std::perror("zrpov-sim: pipe");
      return 1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      // Read ends inherited from the parent. The earlier write ends are not here, because the
      // parent closes each before the next fork; so a pipe reaches its end as soon as its own
      // worker is gone.
      for (int j = 0; j < i; ++j) ::close(workers[static_cast<std::size_t>(j)].pipe);
      int worker_argc = 1;
      WorkerMain(o, i, jobs, fds[1], worker_argc, argv);
    }
    ::close(fds[1]);
    workers[static_cast<std::size_t>(i)].pid = pid;
    workers[static_cast<std::size_t>(i)].pipe = fds[0];
  }
  std::map<std::uint64_t, std::vector<std::string>> failed;
  std::uint64_t done = 0;
  int open = jobs;
  bool stopped = false;
  while (open > 0) {
    if (o.stop_at_first && !failed.empty() && !stopped) {
      // The workers are this runner's own children.
      for (Worker& w : workers)
        if (w.pipe >= 0) ::kill(w.pid, SIGTERM);
      // Signals once only, and keeps the terminated workers' unfinished seeds from counting as
      // failures below. The loop still runs on until every pipe has closed and every child is
      // reaped.
      stopped = true;
    }
    std::vector<pollfd> fds;
    for (Worker& w : workers)
      if (w.pipe >= 0) fds.push_back({w.pipe, POLLIN, 0});
    ::poll(fds.data(), fds.size(), -1);
    for (Worker& w : workers) {
      if (w.pipe < 0) continue;
      char chunk[4096];
      // The list polled above skips closed pipes, so its indices do not match the workers. Each is
      // asked again without waiting, and the read cannot block.
      pollfd one{w.pipe, POLLIN, 0};
      if (::poll(&one, 1, 0) <= 0) continue;
      const ssize_t n = ::read(w.pipe, chunk, sizeof chunk);
      if (n > 0) {
        w.buffer.append(chunk, static_cast<std::size_t>(n));
        // A read may end inside a line; the rest stays in the buffer for the next chunk.
        for (std::size_t end; (end = w.buffer.find('\n')) != std::string::npos;) {
          const std::string line = w.buffer.substr(0, end);
          w.buffer.erase(0, end + 1);
          const std::size_t space = line.find(' ');
          const std::string word = line.substr(0, space);
          const std::uint64_t seed = std::stoull(line.substr(space + 1));
          if (word == "start") {
            w.running = seed;
            w.busy = true;
          } else if (word == "done") {
            w.busy = false;
            ++done;
          } else {
            // The text after the second space: in "violation 17 wire: x" the spaces are at 9 and
            // 12, so it starts at 13. A violation must stay on one line, or its second line would
            // be parsed as a message.
            failed[seed].push_back(line.substr(line.find(' ', space + 1) + 1));
          }
        }
        continue;
      }
      ::close(w.pipe);
      w.pipe = -1;
      --open;
      int status = 0;
      ::waitpid(w.pid, &status, 0);
      if (w.busy && !stopped) {
        std::string why =
            WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                ? "liveness: the run did not end within " + std::to_string(o.hang_seconds) +
                      " s of wall time"
            : WIFSIGNALED(status)
                ? "the run ended its process with signal " + std::to_string(WTERMSIG(status))
                : "the run ended its process with status " + std::to_string(WEXITSTATUS(status)) +
                      " (its report is above)";
        // The dead worker is not replaced, so the later seeds of its stride are not run and `done`
        // falls short of the count.
        failed[w.running].push_back(why);
      }
    }
  }
  for (const auto& [seed, violations] : failed) {
    for (const std::string& v : violations)
      std::fprintf(out, "seed %llu violates %s\n", static_cast<unsigned long long>(seed),
                   v.c_str());
    std::fprintf(out, "  replay: %s\n", ReplayCommand(o, seed).c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(out,
               "zrpov-sim: %llu of %llu seeds from %llu run on %d workers in %.1f s "
               "(%.1f seeds/s): %zu violating\n",
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(o.count),
               static_cast<unsigned long long>(o.from), jobs, seconds,
               static_cast<double>(done) / seconds, failed.size());
  // Without this, a worker that ended before its first "start", for example because it had no
  // scratch folder, would pass as success.
  if (done != o.count && failed.empty() && !stopped) return 1;
  return static_cast<int>(failed.size());
}

}  // namespace sim
