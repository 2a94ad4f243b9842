// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/PgServer.h"

#include <pwd.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/RunProgram.h"

namespace records_test {

namespace fs = std::filesystem;

namespace {

bool Executable(const fs::path& p) {
  return ::access(p.c_str(), X_OK) == 0;
}

// The folder that holds both initdb and pg_ctl: on PATH, else the newest Debian cluster version.
std::string ServerBin() {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(path, dir, ':');)
    if (!dir.empty() && Executable(fs::path(dir) / "initdb") &&
        Executable(fs::path(dir) / "pg_ctl"))
      return dir;
  std::string best;
  int best_version = -1;
  std::error_code ec;
  for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = version.path() / "bin";
    const int number = std::atoi(version.path().filename().c_str());
    if (number > best_version && Executable(bin / "initdb") && Executable(bin / "pg_ctl")) {
      best_version = number;
      best = bin.string();
    }
  }
  return best;
}

std::string Which(const char* name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
    if (Executable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  return "";
}

}  // namespace

std::unique_ptr<PgServer> PgServer::Start(std::string& skip, std::string& error) {
  std::unique_ptr<PgServer> server(new PgServer());
  server->bin_ = ServerBin();
  if (server->bin_.empty()) {
    skip =
        "the PostgreSQL server programs initdb and pg_ctl are not installed "
        "(scripts/install-deps.sh installs the package postgresql)";
    return nullptr;
  }
  const std::string folder = server->folder_.Path().string();
  if (::geteuid() == 0) {
    // PostgreSQL will not run as root: its files and programs belong to "postgres".
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr) return error = "running as root, and there is no user postgres", nullptr;
    if (::chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      return error = "cannot give " + folder + " to postgres", nullptr;
    if (std::string runuser = Which("runuser"); !runuser.empty())
      server->as_postgres_ = {runuser, "-u", "postgres", "--"};
    else if (std::string setpriv = Which("setpriv"); !setpriv.empty())
      server->as_postgres_ = {setpriv, "--reuid=postgres", "--regid=postgres", "--init-groups"};
    else
      return error = "running as root, and neither runuser nor setpriv is installed", nullptr;
  }
  server->socket_folder_ = folder;
  const std::string data = folder + "/data";
  if (!server->Run({server->bin_ + "/initdb", "-D", data, "-U", "postgres", "-A", "trust", "-E",
                    "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                   error))
    return nullptr;
  if (!server->Resume(error)) return nullptr;
  return server;
}

records::Location PgServer::Unreachable(const std::string& folder, const std::string& database) {
  records::Location l;
  l.kind = records::Location::Kind::PostgreSQL;
  l.user = "postgres";
  l.host = folder;
  l.database = database;
  return l;
}

PgServer::~PgServer() {
  std::string ignored;
  Stop(ignored);
}

bool PgServer::Stop(std::string& error) {
  if (!running_) return true;
  running_ = !Run(
      {bin_ + "/pg_ctl", "-D", socket_folder_ + "/data", "-m", "immediate", "-w", "stop"}, error);
  return !running_;
}

bool PgServer::Resume(std::string& error) {
  const std::string& folder = socket_folder_;
  // No TCP at all; fsync off: a throwaway cluster need not survive a power loss.
  running_ = Run({bin_ + "/pg_ctl", "-D", folder + "/data", "-l", folder + "/log", "-w", "-t", "60",
                  "-o", "-k " + folder + " -c listen_addresses= -F", "start"},
                 error);
  return running_;
}

bool PgServer::Run(const std::vector<std::string>& args, std::string& error) const {
  std::vector<std::string> argv = as_postgres_;
  argv.insert(argv.end(), args.begin(), args.end());
  const test::ProgramOutcome o = test::RunProgram(argv);
  if (o.started && o.status == 0) return true;
  error = args.front() + " failed (status " + std::to_string(o.status) + "): " + o.err + o.out;
  return false;
}

records::Location PgServer::CreateDatabase(const std::string& name, std::string& error) {
  records::Location l = Unreachable(socket_folder_, name);
  const QString connection = QString::fromStdString("create-" + name);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
    db.setHostName(QString::fromStdString(socket_folder_));
    db.setUserName("postgres");
    db.setDatabaseName("postgres");
    if (!db.open()) {
      error = db.lastError().text().toStdString();
    } else {
      QSqlQuery q(db);
      if (!q.exec(QString::fromStdString("CREATE DATABASE " + name)))
        error = q.lastError().text().toStdString();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return l;
}

}  // namespace records_test
